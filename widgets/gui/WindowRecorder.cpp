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
  QString text = box.text().trimmed();
  if (text.isEmpty()) return {};
  const QString sep = QString::fromStdString(GetDecimalSep());
  if (!sep.isEmpty()) text.replace(sep, ".");
  return (text + ' ' + unit).toStdString();
}

void NoteTyped(const RegField& field, uint64_t word, const std::string& typed) {
  if (gRecorder && !typed.empty()) gRecorder->NoteTyped(field, word, typed);
}
