#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Reading and writing the program's small text files (setup files, the register map definition file) so that a
// path that is not such a file cannot hang, flood or destroy anything.

// Far above any real setup or definition file (a few kilobytes), far below what would exhaust memory.
inline constexpr size_t kMaxTextFileBytes = size_t{1} << 20;

enum class TextFileStatus {
  Ok,
  NotOpened,  // `problem` says why (the system's reason)
  Directory,  // the path names a directory
  TooLarge,   // the file goes on past the bound; `line` is the line it had reached there
};

struct TextFileRead {
  TextFileStatus status = TextFileStatus::Ok;
  std::string text;     // the whole file (Ok)
  std::string problem;  // for the user: why it was not read
  int line = 0;         // TooLarge: the 1-based line at the bound
};

// Reads the whole file at `path`, at most `limit` bytes; "-" is standard input. An endless stream (/dev/zero, a
// device) is refused at the bound. A FIFO without a writer reads as empty instead of waiting.
TextFileRead ReadTextFile(const std::string& path, size_t limit = kMaxTextFileBytes);

// Replaces the file at `path` with `text`, all or nothing: the text goes to a temporary file in the folder of the
// real file, which takes its place only once complete and on disk. A symbolic link is followed (the link stays, its
// target gets the text), and the target keeps its permissions (and, for root, its owner). Refused, with nothing
// written, for a target that is not a regular file (device, FIFO, socket, directory) and for a file the user may not
// write, read-only files included also for root. A file made anew gets `newFileMode` (less the umask). Returns false
// and the reason in `problem`.
bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& problem,
                       mode_t newFileMode = 0666);

// Opens the file at `path` for a text that grows while the program runs, each piece added at its end: created with
// `newFileMode` (less the umask) when missing, a symbolic link followed into its target. Refused, with nothing
// written, as ReplaceFileSafely refuses: a device, FIFO, socket or directory, or a file the user may not write.
// Returns the descriptor (the caller closes it), or -1 and the reason in `problem`.
int OpenForAppending(const std::string& path, std::string& problem, mode_t newFileMode = 0666);
// Writes the whole of `text` at the end of the file; what was written has left the program (it stays when the
// program is killed). Returns false and the reason in `problem`.
bool AppendText(int fd, const std::string& text, std::string& problem);
