// Fuzz target: INI text through the reader, the typed reads and the system configuration.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ini_file.h"
#include "shell/system_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  orv::IniFile ini = orv::IniFile::Parse(text);
  (void)orv::SystemConfig::FromIni(ini);
  // Force the sign so the signed path, including the plastic names of d2u systems, runs on every input.
  orv::IniFile signedIni = ini;
  signedIni.WriteString("info", "Sign", orv::kSystemConfigSign);
  signedIni.WriteString("system", "type", "d2u");
  orv::SystemConfig cfg = orv::SystemConfig::FromIni(signedIni);
  (void)cfg.plasticNames.size();
  (void)ini.ReadFloat("GAMMA", "GmR", 0.0);
  (void)ini.ReadInteger("x", "400", 0);
  // Writing and re-reading must not lose entries.
  orv::IniFile again = orv::IniFile::Parse(signedIni.ToText());
  if (again.ReadString("info", "Sign", "") != orv::kSystemConfigSign) __builtin_trap();
  return 0;
}
