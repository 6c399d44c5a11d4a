#pragma once

#include "base/Notifier.h"

// The program's notifier: QMessageBox for messages, QFileDialog for file choices and the desktop's beep for system
// sounds (silent where the machine has no sound output). Boxes belong to the active window.
class QtNotifier : public Notifier {
 public:
  MsgResult MsgBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) override;
  void PlaySysSound(const std::string& name) override;
  std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
};
