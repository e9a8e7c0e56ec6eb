// Fuzz target: any bytes as a container header file, through the INI reader and the header checks (member files
// "exist" unless their name holds a '!', so both sides of that check are reached without touching the disk).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ini_file.h"
#include "sif/sif_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orv::IniFile ini = orv::IniFile::Parse(text);
  const orv::SchReadResult r = orv::ParseSch(ini, "folder", [](const std::filesystem::path& p) {
    return p.string().find('!') == std::string::npos;
  });
  (void)orv::SchErrorMessage(r, "u.sch");
  const std::int32_t n = ini.ReadInteger("info", "nfiles", 0);
  // Never more members than the file names, and every name read from a key that is there.
  if (r.contents.members.size() > size) __builtin_trap();
  if (r.error == orv::SchError::kNone) {
    if (n < 1 || r.contents.members.size() != static_cast<std::size_t>(n)) __builtin_trap();
    for (const auto& m : r.contents.members)
      if (m.x == -1 || m.y == -1 || m.file.filename().empty()) __builtin_trap();
  } else if (r.error != orv::SchError::kWrongSign && r.error != orv::SchError::kNoFiles) {
    if (r.member < 0 || r.member >= n) __builtin_trap();
  }
  return 0;
}
