/*
 * Picks the installation folder: the environment variable's value when set and non-empty, else
 * ProgramFolder().
 */
#include "shell/program_folder.h"

#include <cstdlib>

#include "platform/platform.h"

namespace orv {

std::filesystem::path EffectiveProgramFolder() {
  if (const char* folder = std::getenv(kProgramFolderVariable); folder != nullptr && *folder != '\0') {
    return std::filesystem::path(folder);
  }
  return ProgramFolder();
}

}  // namespace orv
