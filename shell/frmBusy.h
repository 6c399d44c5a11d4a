#pragma once

#include <QWidget>
#include <string>

class QLabel;

// The "Please Wait..." window: a small window without close box, owned by the main window, that shows one message
// in large red letters while a long operation (setup file save or load) keeps the program busy.
class frmBusy : public QWidget {
  Q_OBJECT
 public:
  explicit frmBusy(QWidget* owner, const std::string& message);
  std::string Message() const;
  void SetMessage(const std::string& message);
  // Closes the window (the user cannot: it ignores close requests).
  void CloseNow();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* lblMessage_;
  bool closing_ = false;
};

// Shows the busy window with `message` (replacing the text when it is already shown) and lets it draw.
void ShowBusyWindow(const std::string& message);
// Hides and closes it (nothing when it is not shown).
void CloseBusyWindow();
// The busy window while shown, else nullptr.
frmBusy* BusyWindow();

// Shows the busy window for the lifetime of the object, so every way out of a routine closes it.
class ScopedBusyWindow {
 public:
  explicit ScopedBusyWindow(const std::string& message) { ShowBusyWindow(message); }
  ~ScopedBusyWindow() { CloseBusyWindow(); }
  ScopedBusyWindow(const ScopedBusyWindow&) = delete;
  ScopedBusyWindow& operator=(const ScopedBusyWindow&) = delete;
};
