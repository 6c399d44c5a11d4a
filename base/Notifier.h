#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

// Every message box, system sound and file dialog of the program goes through one Notifier, so that windows and
// core code can be exercised without modal boxes. The GUI installs a Qt implementation at start-up; tests install a
// RecordingNotifier that answers from a queue and keeps what was shown.

// The title every box without its own carries.
inline constexpr const char* kAppTitle = "QD4107 Evaluation Software";

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// The system sounds the program plays.
inline constexpr const char* kSoundQuestion = "SystemQuestion";
inline constexpr const char* kSoundAsterisk = "SystemAsterisk";
inline constexpr const char* kSoundHand = "SystemHand";

struct FileDialogRequest {
  std::string title;
  std::string folder;    // starting folder, empty for the dialog's own choice
  std::string fileName;  // proposed file name (save) or empty
  std::string filter;    // e.g. "Setup Files (*.stp);;All Files (*)"
  std::string defaultSuffix;
};

// What a box with `buttons` answers when nobody is there to click: its first button (Ok, Yes, Retry, Abort).
MsgResult FirstButton(MsgButtons buttons);

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a modal message box; an empty title means the application title. Returns the button pressed.
  virtual MsgResult MsgBox(const std::string& text, const std::string& title = {}, MsgIcon icon = MsgIcon::None,
                           MsgButtons buttons = MsgButtons::Ok) = 0;
  // Plays one of the system sounds (kSound...) asynchronously; silent where there is no sound output.
  virtual void PlaySysSound(const std::string& name) = 0;
  // Returns the chosen file's full path, or nothing when the user cancelled.
  virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) = 0;
};

// The notifier in use. Until one is installed a silent one answers Ok/Cancel and shows nothing.
Notifier& notifier();
// Installs `n` (not owned; nullptr restores the silent one). Returns the previous one.
Notifier* SetNotifier(Notifier* n);

// Test double: records every request and answers from queues (defaults: the first button, no file).
class RecordingNotifier : public Notifier {
 public:
  struct Box {
    std::string text;
    std::string title;
    MsgIcon icon;
    MsgButtons buttons;
  };

  MsgResult MsgBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) override;
  void PlaySysSound(const std::string& name) override;
  std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;

  std::vector<Box> boxes;
  std::vector<std::string> sounds;
  std::vector<FileDialogRequest> fileDialogs;
  std::deque<MsgResult> answers;                       // consumed by MsgBox in order
  std::deque<std::optional<std::string>> fileAnswers;  // consumed by the file dialogs in order

  void Clear();
};

// Installs a notifier for the lifetime of the object (tests).
class ScopedNotifier {
 public:
  explicit ScopedNotifier(Notifier& n) : previous_(SetNotifier(&n)) {}
  ~ScopedNotifier() { SetNotifier(previous_); }
  ScopedNotifier(const ScopedNotifier&) = delete;
  ScopedNotifier& operator=(const ScopedNotifier&) = delete;

 private:
  Notifier* previous_;
};
