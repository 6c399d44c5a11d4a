#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <future>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTimer;

// The start-up window: a borderless window in front of the main window with the application title, the version and
// a running status text. Every status line after the first also goes to the start-up log "startup.log" in
// G().gUserDataPath, which is open exactly while the window exists. Once start-up is done (AutoUnloadEnable) the
// window closes itself as soon as it is no longer the active window; a click or a key closes it at once.
class frmSplash : public QWidget {
  Q_OBJECT
 public:
  // Loading the window opens the log (lines 1-11). It is a window of its own: it comes before the main window, and
  // KeepInFrontOf ties it to that one once it is shown.
  frmSplash();
  ~frmSplash() override;

  // Shows the window centred on the screen and lets it draw.
  void ShowSplash();
  // Raises the window and has the window manager keep it above `owner`'s window (shown) from now on.
  void KeepInFrontOf(QWidget* owner);
  // Appends a status line (the first one replaces the empty text and is not logged) and redraws at once.
  void AddStatLine(const std::string& strLine);
  // The same appending for any text box, without logging.
  static void AddLine(QPlainTextEdit* tBox, const std::string& strLine);
  // Scrolls the earlier lines out of view with six empty lines.
  void ClearStatus();
  // The colour of every status line.
  void SetStatusTextColor(const QColor& fColor);
  QColor StatusTextColor() const;
  std::string StatusText() const;
  // Gives the window the focus and starts the 500 ms automatic close.
  void AutoUnloadEnable();
  bool AutoUnloadEnabled() const;
  // Closes the window (and with it the log).
  void Unload_Nice();

  // Creates the folders and writes lines 1-11. Returns false (and goes on without a log) when that fails.
  bool OpenLogFile();
  void CloseLogFile();
  // The log path: G().gUserDataPath + "/startup.log".
  static std::string LogPath();

  // One tick of the automatic close.
  void tmrAutoUnload_Timer();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void WriteLogLine(const QString& line);
  // The drawn skin behind the labels: `size` in device-independent pixels, drawn at `dpr` device pixels each.
  static QImage DrawBackground(QSize size, qreal dpr);

  QLabel* lblAppTitle_;
  QLabel* lblVersion_;
  QLabel* lblSupportedOs_;
  QLabel* lblStatus_;
  QPlainTextEdit* txtStatus_;
  QTimer* tmrAutoUnload_;
  QColor statusColour_{0x00, 0xFF, 0xFF};
  QFile log_;
  // The skin is drawn once: every status line repaints the box, and the transparent labels over the skin with it.
  // Drawing it is the largest part of the first frame, so a second core starts on it when the window is built and
  // the first paint only picks it up.
  QImage background_;
  std::future<QImage> backgroundDrawing_;
};
