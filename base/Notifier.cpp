#include "base/Notifier.h"

#include <atomic>

MsgResult FirstButton(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgResult::Yes;
    case MsgButtons::RetryCancel:
      return MsgResult::Retry;
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Abort;
    default:
      return MsgResult::Ok;
  }
}

namespace {

class SilentNotifier : public Notifier {
 public:
  MsgResult MsgBox(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) override {
    return FirstButton(buttons);
  }
  void PlaySysSound(const std::string&) override {}
  std::optional<std::string> OpenFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFileDialog(const FileDialogRequest&) override { return std::nullopt; }
};

SilentNotifier gSilent;
// Atomic: front ends that work boards from several threads (the Python module) install theirs while other threads
// show messages.
std::atomic<Notifier*> gCurrent{&gSilent};

}  // namespace

Notifier& notifier() { return *gCurrent.load(); }

Notifier* SetNotifier(Notifier* n) { return gCurrent.exchange(n ? n : &gSilent); }

MsgResult RecordingNotifier::MsgBox(const std::string& text, const std::string& title, MsgIcon icon,
                                    MsgButtons buttons) {
  boxes.push_back({text, title.empty() ? std::string(kAppTitle) : title, icon, buttons});
  if (answers.empty()) return FirstButton(buttons);
  MsgResult r = answers.front();
  answers.pop_front();
  return r;
}

void RecordingNotifier::PlaySysSound(const std::string& name) { sounds.push_back(name); }

std::optional<std::string> RecordingNotifier::OpenFileDialog(const FileDialogRequest& request) {
  fileDialogs.push_back(request);
  if (fileAnswers.empty()) return std::nullopt;
  auto r = fileAnswers.front();
  fileAnswers.pop_front();
  return r;
}

std::optional<std::string> RecordingNotifier::SaveFileDialog(const FileDialogRequest& request) {
  return OpenFileDialog(request);
}

void RecordingNotifier::Clear() {
  boxes.clear();
  sounds.clear();
  fileDialogs.clear();
  answers.clear();
  fileAnswers.clear();
}
