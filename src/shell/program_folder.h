// The folder the running program treats as its installation: configuration, tables, bitmaps, the settings
// record and the recent-files record are read from and written to it.
#pragma once

#include <filesystem>

namespace orv {

// Environment variable that points the program at another installation folder. Tests and scripted runs use it
// so that nothing is ever written next to the build's executables.
inline constexpr const char* kProgramFolderVariable = "ORVALEN_PROGRAM_FOLDER";

// The folder named by ORVALEN_PROGRAM_FOLDER when it is set and not empty, else the executable's folder.
// This is the only place the variable is read.
std::filesystem::path EffectiveProgramFolder();

}  // namespace orv
