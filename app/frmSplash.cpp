#include "app/frmSplash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "shell/frmAbout.h"
#include "shell/gui/Utility.h"
#include "widgets/gui/velLocaleInfo.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int pointSize, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont f = label->font();
  if (pointSize > 0) f.setPointSize(pointSize);
  f.setBold(bold);
  label->setFont(f);
  // A palette, not a style sheet: the first style sheet costs the start-up a style of its own.
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
  return label;
}

}  // namespace

frmSplash::frmSplash() : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("frmSplash");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString(kAppTitle) + " - Starting");
  setFixedSize(540, 360);

  lblAppTitle_ = MakeLabel(this, "lblAppTitle", kAppTitle, 20, true);
  lblVersion_ = MakeLabel(this, "lblVersion", QString::fromStdString(VersionText()), 11, false);
  lblSupportedOs_ = MakeLabel(this, "lblSupportedOs", "for Linux desktops", 9, false);
  lblStatus_ = MakeLabel(this, "lblStatus", "Status:", 9, true);
  txtStatus_ = new QPlainTextEdit(this);
  txtStatus_->setObjectName("txtStatus");
  txtStatus_->setReadOnly(true);
  txtStatus_->setFocusPolicy(Qt::NoFocus);
  txtStatus_->setFrameShape(QFrame::NoFrame);
  QFont mono("DejaVu Sans Mono");
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(9);
  txtStatus_->setFont(mono);
  SetStatusTextColor(statusColour_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 26, 28, 22);
  layout->addWidget(lblAppTitle_);
  layout->addWidget(lblVersion_);
  layout->addWidget(lblSupportedOs_);
  layout->addSpacing(18);
  layout->addWidget(lblStatus_);
  layout->addWidget(txtStatus_, 1);
  for (QWidget* w :
       {static_cast<QWidget*>(lblAppTitle_), static_cast<QWidget*>(lblVersion_), static_cast<QWidget*>(lblSupportedOs_),
        static_cast<QWidget*>(lblStatus_), static_cast<QWidget*>(txtStatus_), txtStatus_->viewport()})
    w->installEventFilter(this);

  tmrAutoUnload_ = new QTimer(this);
  tmrAutoUnload_->setObjectName("tmrAutoUnload");
  tmrAutoUnload_->setInterval(500);
  connect(tmrAutoUnload_, &QTimer::timeout, this, &frmSplash::tmrAutoUnload_Timer);

  RegisterForm(this, "frmSplash");
  OpenLogFile();
  // Painting into an image needs no display: a second core draws the skin while this one shows the window.
  backgroundDrawing_ = std::async(std::launch::async, &frmSplash::DrawBackground, size(), devicePixelRatioF());
}

frmSplash::~frmSplash() { CloseLogFile(); }

void frmSplash::ShowSplash() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  repaint();
  QCoreApplication::processEvents();
}

void frmSplash::KeepInFrontOf(QWidget* owner) {
  if (owner && windowHandle() && owner->windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
  raise();
}

void frmSplash::AddLine(QPlainTextEdit* tBox, const std::string& strLine) {
  if (!tBox) return;
  const QString line = QString::fromStdString(strLine);
  // Appending lays out the new line only; setting the whole text again would lay out every line each time.
  if (tBox->document()->isEmpty())
    tBox->setPlainText(line);
  else
    tBox->appendPlainText(line);
  tBox->verticalScrollBar()->setValue(tBox->verticalScrollBar()->maximum());
}

void frmSplash::AddStatLine(const std::string& strLine) {
  const bool first = txtStatus_->document()->isEmpty();
  AddLine(txtStatus_, strLine);
  if (!first) WriteLogLine(QString::fromStdString(strLine));
  txtStatus_->repaint();
}

void frmSplash::ClearStatus() {
  txtStatus_->setPlainText(txtStatus_->toPlainText() + QString("\n").repeated(6));
  txtStatus_->verticalScrollBar()->setValue(txtStatus_->verticalScrollBar()->maximum());
}

void frmSplash::SetStatusTextColor(const QColor& fColor) {
  statusColour_ = fColor;
  QPalette p = txtStatus_->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Text, fColor);
    p.setColor(g, QPalette::Base, Qt::black);
  }
  txtStatus_->setPalette(p);
  txtStatus_->repaint();
}

QColor frmSplash::StatusTextColor() const { return statusColour_; }

std::string frmSplash::StatusText() const { return txtStatus_->toPlainText().toStdString(); }

void frmSplash::AutoUnloadEnable() {
  raise();
  activateWindow();
  setFocus();
  tmrAutoUnload_->start();
}

bool frmSplash::AutoUnloadEnabled() const { return tmrAutoUnload_->isActive(); }

void frmSplash::tmrAutoUnload_Timer() {
  if (QApplication::activeWindow() != this) Unload_Nice();
}

void frmSplash::Unload_Nice() { close(); }

std::string frmSplash::LogPath() { return G().gUserDataPath + "/startup.log"; }

bool frmSplash::OpenLogFile() {
  CloseLogFile();
  // Without a data folder the log would land in the file system root.
  if (G().gAppDataPath.empty() || !QDir().mkpath(QString::fromStdString(G().gUserDataPath))) return false;
  log_.setFileName(QString::fromStdString(LogPath()));
  if (!log_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  velLocaleInfo locale;
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList header = {
      QString(kAppTitle) + " Startup Log File",
      "Created: " + QLocale().toString(now.date(), QLocale::ShortFormat) + "  " +
          QLocale().toString(now.time(), QLocale::LongFormat),
      "",
      "System Information",
      QString::fromStdString("LCID: " + locale.LCID()),
      QString::fromStdString("Language: " + locale.GetLocaleInfo(velLocaleInfo::LCType::EnglishLanguage)),
      QString::fromStdString("Country: " + locale.GetLocaleInfo(velLocaleInfo::LCType::EnglishCountry)),
      QString::fromStdString("Decimal Seperator: {" + locale.GetLocaleInfo(velLocaleInfo::LCType::DecimalSep) + "}"),
      QString::fromStdString("Windows Version: " + GetWindowsVersion()),
      "",
      "Begin Application Startup Log",
  };
  for (const QString& line : header) WriteLogLine(line);
  if (log_.error() != QFileDevice::NoError) {
    CloseLogFile();
    return false;
  }
  return true;
}

void frmSplash::WriteLogLine(const QString& line) {
  if (!log_.isOpen()) return;
  log_.write((line + "\r\n").toUtf8());
  log_.flush();
}

void frmSplash::CloseLogFile() {
  if (log_.isOpen()) log_.close();
}

QImage frmSplash::DrawBackground(QSize size, qreal dpr) {
  QImage image(size * dpr, QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  const int width = size.width();
  const int height = size.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, width, height);
  g.setColorAt(0, QColor(18, 42, 96));
  g.setColorAt(1, QColor(4, 10, 32));
  p.fillRect(QRect(QPoint(0, 0), size), g);
  // A faint sine sweep across the skin.
  for (int k = 0; k < 3; ++k) {
    QPainterPath path;
    for (int x = 0; x <= width; x += 4) {
      const double y = 110 + 26 * std::sin((x / 60.0) * (1.0 + 0.35 * k) + k);
      if (x == 0)
        path.moveTo(x, y);
      else
        path.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0, 200, 255, 60 - k * 15), 2));
    p.drawPath(path);
  }
  p.setPen(QColor(90, 120, 180));
  p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  return image;
}

void frmSplash::paintEvent(QPaintEvent* event) {
  if (backgroundDrawing_.valid()) background_ = backgroundDrawing_.get();
  if (background_.deviceIndependentSize() != QSizeF(size()) || background_.devicePixelRatio() != devicePixelRatioF())
    background_ = DrawBackground(size(), devicePixelRatioF());
  QPainter p(this);
  p.drawImage(event->rect(), background_,
              QRectF(QPointF(event->rect().topLeft()) * background_.devicePixelRatio(),
                     QSizeF(event->rect().size()) * background_.devicePixelRatio()));
}

void frmSplash::mousePressEvent(QMouseEvent*) { Unload_Nice(); }

void frmSplash::keyPressEvent(QKeyEvent*) { Unload_Nice(); }

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    Unload_Nice();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void frmSplash::closeEvent(QCloseEvent* event) {
  tmrAutoUnload_->stop();
  CloseLogFile();
  event->accept();
}
