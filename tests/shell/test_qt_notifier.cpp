// The Qt notifier's file dialogs, run for real on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "shell/gui/QtNotifier.h"

namespace {

// A save dialog asked to start in a folder that does not exist (a fresh account without ~/Documents) starts in the
// home folder with no file name filled in, so that Enter cannot write "~/Documents.stp".
TEST(QtNotifier, AFileDialogWhoseFolderIsGoneStartsAtHome) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  QString shownFolder;
  QString proposedName = "?";
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shownFolder = dialog->directory().absolutePath();
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) proposedName = name->text();
    dialog->reject();
  });
  QtNotifier notifier;
  const auto chosen = notifier.SaveFileDialog(
      {"Save Setup File", QDir(home.path()).filePath("Documents").toStdString(), {}, "Setup Files (*.stp)", "stp"});
  EXPECT_FALSE(chosen.has_value());
  EXPECT_EQ(shownFolder, QDir(home.path()).absolutePath());
  EXPECT_EQ(proposedName, "");
  qputenv("HOME", oldHome);
}

}  // namespace
