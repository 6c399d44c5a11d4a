#pragma once

#include <memory>
#include <string>

#include "chip/ScriptWriters.h"

// The command log written to a file while the program runs (-RECORD=FILE): the script's header when the file is
// opened, then each operation as it is recorded, each handed to the system at once, so that a program that ends
// abruptly (killed, crashed, the machine's power kept) leaves a script of every operation done before. The file is
// added to, never replaced: a script already there keeps its lines and a second session follows them.
class ScriptFile {
 public:
  // Opens `path` in the language its extension names (LanguageOfPath) and writes the header for `session`. Nothing,
  // and the reason in `problem`, for another extension or a path that cannot be written (OpenForAppending refuses
  // devices, FIFOs, directories and read-only files; a symbolic link is followed into its target). A script made
  // anew may be run as a program (.py, .sh).
  static std::unique_ptr<ScriptFile> Open(const std::string& path, const RecordedSession& session,
                                          std::string& problem);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Adds the operation; false, and the reason in `problem`, when the file did not take it.
  bool Append(const RecordedOp& op, std::string& problem);
  const std::string& Path() const { return path_; }
  ScriptLanguage Language() const { return language_; }

 private:
  ScriptFile(int fd, std::string path, ScriptLanguage language, double clockMHz)
      : fd_(fd), path_(std::move(path)), language_(language), clockMHz_(clockMHz) {}

  int fd_;
  std::string path_;
  ScriptLanguage language_;
  double clockMHz_;  // the external clock the script has set so far
};
