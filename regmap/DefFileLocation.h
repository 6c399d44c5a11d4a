#pragma once

#include <string>

// Where the register map definition file "RMDefFile.txt" is looked for, in this order:
//  1. beside the program (a build tree, or a copy of the program unpacked anywhere);
//  2. in the data folder of the installation the program belongs to: <folder>/../share/qd4107 for a program in
//     <prefix>/bin, wherever the prefix is (a package, `cmake --install --prefix`, a scratch root);
//  3. in the data folder the program was configured for (<CMAKE_INSTALL_PREFIX>/share/qd4107).
// Returns the first path that names an existing file, else the path beside the program (so that the start-up
// message about the missing file names the place the user expects).
std::string LocateDefFile(const std::string& programFolder);

// Folder of the running executable (no trailing "/"); empty when the system does not tell.
std::string ExecutableFolder();
