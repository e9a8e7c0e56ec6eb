// Fuzz target: "ShutSync.ini" text through the settings reader. Every value read is within its range, and
// the parameter block written back reads as the same block.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ini_file.h"
#include "instruments/dtc410.h"
#include "platform/serial_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orv::IniFile ini = orv::IniFile::Parse(text);
  const orv::ShutSyncSettings s = orv::ReadShutSyncSettings(ini);
  const orv::Dtc410LinkSettings& l = s.link;
  // Each link field read from any text must come out inside its range; a value outside it traps,
  // so the fuzzer keeps that input.
  if (l.link < 0 || l.link > 1) __builtin_trap();
  if (l.frames != orv::Dtc410Frames::kShort && l.frames != orv::Dtc410Frames::kLong) __builtin_trap();
  if (l.port < 0 || l.port > 255 || l.timeoutMs < 1 || l.timeoutMs > 60000) __builtin_trap();
  if (l.maxRetries < 0 || l.maxRetries > 100 || l.maxErrors < 0) __builtin_trap();
  if (!orv::SerialLine::IsSupportedBaud(l.baud)) __builtin_trap();

  // keys[i] pairs with values[i]: the seven 16-bit timing values are written back under their own
  // names in [ShutPar], with bpmode stored as 0 or 1.
  const char* keys[] = {"ShutDelay", "ShutRaiseDelay", "ShutTime", "ShutDownDelay", "acqDelay", "acqTime",
                        "triggerTime"};
  const std::uint16_t values[] = {s.par.ShutDelay, s.par.ShutRaiseDelay, s.par.ShutTime, s.par.ShutDownDelay,
                                  s.par.acqDelay,  s.par.acqTime,        s.par.triggerTime};
  for (int i = 0; i < 7; ++i) ini.WriteInteger("ShutPar", keys[i], values[i]);
  ini.WriteInteger("ShutPar", "bpmode", s.par.bpmode ? 1 : 0);
  // Turning the edited file into text and parsing it again must give an equal parameter block, so
  // reading and then writing the block changes nothing.
  const orv::ShutSyncSettings again = orv::ReadShutSyncSettings(orv::IniFile::Parse(ini.ToText()));
  if (!(again.par == s.par)) __builtin_trap();
  return 0;
}
