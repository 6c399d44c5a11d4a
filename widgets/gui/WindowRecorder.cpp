#include "widgets/gui/WindowRecorder.h"

#include <QLineEdit>

#include "chip/NumberText.h"

namespace {
CommandRecorder* gRecorder = nullptr;
}  // namespace

CommandRecorder* WindowRecorder() { return gRecorder; }
void SetWindowRecorder(CommandRecorder* recorder) { gRecorder = recorder; }

std::string TypedValue(const QLineEdit& box, const char* unit) {
  if (!box.isModified()) return {};
  std::string text = box.text().trimmed().toStdString();
  if (text.empty()) return {};
  const std::string sep = GetDecimalSep();
  if (!sep.empty() && sep != ".")
    for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + 1))
      text.replace(at, sep.size(), ".");
  return text + " " + unit;
}

void NoteTyped(const RegField& field, uint64_t word, const std::string& typed) {
  if (gRecorder && !typed.empty()) gRecorder->NoteTyped(field, word, typed);
}
