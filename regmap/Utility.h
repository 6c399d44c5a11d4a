#pragma once

#include <functional>
#include <string>

// Small helpers shared by many windows and by the file readers.

// Lets pending user-interface events run `N` times (N <= 0 does nothing). The core has no event loop of its own:
// the program installs the pump at start-up (SetDoEventsHandler); until then, and in core tests, this does nothing.
void DoEventsLoop(int N);
// Installs the function that runs pending events once; an empty function removes it. Returns the previous one.
std::function<void()> SetDoEventsHandler(std::function<void()> handler);

// The folder part of a path: the text up to and including the last "\" or "/"; when there is none, up to and
// including the first ":"; when there is neither, "".
std::string PathOnly(const std::string& sFilePath);

// True when a regular file (FileExists) or a folder (FolderExists) of that name exists. Errors count as absent.
bool FileExists(const std::string& sPath);
bool FolderExists(const std::string& sPath);
