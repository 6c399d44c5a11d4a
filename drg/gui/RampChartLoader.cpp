#include "drg/gui/RampChartLoader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "BuildConfig.h"

namespace {

RampChartSource gSource = nullptr;
RampChartFactory gLoaded = nullptr;

QString LoaderError() {
  const char* e = dlerror();
  return e ? QString::fromLocal8Bit(e) : QString("unknown loader error");
}

}  // namespace

RampChartLoad LoadRampChartModule(const QString& path) {
  // RTLD_LOCAL: the module's symbols stay its own. It is never closed: Qt keeps pointers into the libraries it
  // brings (meta-objects, plug-ins) for the life of the process.
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {nullptr, LoaderError()};
  void* entry = dlsym(handle, kRampChartFactorySymbol);
  if (!entry) return {nullptr, LoaderError()};
  return {reinterpret_cast<RampChartFactory>(entry), {}};
}

QStringList RampChartModulePaths(const QString& programFolder) {
  const QDir dir(programFolder);
  return {QDir::cleanPath(dir.filePath(QD_RAMP_CHART_MODULE)),
          QDir::cleanPath(dir.filePath(QD_RAMP_CHART_MODULE_FROM_BIN))};
}

RampChartLoad ProgramRampChart() {
  if (gSource) return gSource();
  if (gLoaded) return {gLoaded, {}};
  const QStringList paths = RampChartModulePaths(QCoreApplication::applicationDirPath());
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path)) continue;
    // A module that is there but does not load is the installation's fault: say so rather than look further.
    RampChartLoad load = LoadRampChartModule(path);
    gLoaded = load.factory;
    return load;
  }
  return {nullptr, QString("%1 is not installed (looked for %2)").arg(QD_RAMP_CHART_MODULE, paths.join(", "))};
}

RampChartSource SetRampChartSource(RampChartSource source) {
  RampChartSource previous = gSource;
  gSource = source;
  return previous;
}
