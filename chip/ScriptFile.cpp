#include "chip/ScriptFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/FileText.h"

std::unique_ptr<ScriptFile> ScriptFile::Open(const std::string& path, const RecordedSession& session,
                                             std::string& problem) {
  const auto language = LanguageOfPath(path);
  if (!language) {
    problem = "the file's extension says which language to write: .py (Python), .scpi (SCPI) or .sh (shell)";
    return nullptr;
  }
  const mode_t mode = *language == ScriptLanguage::Scpi ? 0666 : 0777;
  const int fd = OpenForAppending(path, problem, mode);
  if (fd < 0) return nullptr;
  // A script already in the file is followed by a new one: a blank line keeps them apart.
  struct stat st {};
  const bool empty = ::fstat(fd, &st) != 0 || st.st_size == 0;
  if (!AppendText(fd, (empty ? "" : "\n") + ScriptHeader(*language, session), problem)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ScriptFile>(new ScriptFile(fd, path, *language, session.extClockMHz));
}

ScriptFile::~ScriptFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ScriptFile::Append(const RecordedOp& op, std::string& problem) {
  return AppendText(fd_, ScriptOperation(language_, op, clockMHz_), problem);
}
