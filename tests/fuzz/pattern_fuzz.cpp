// Fuzz target: any document read as a calibration pattern and as a profiling pattern. What loads must hold
// exactly the counts it declares and a usable size; zones of a loaded profiling pattern rebuild working
// patterns that stay inside it, and markings place one square per field or patch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inkjet/chart_squares.h"
#include "inkjet/pattern_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  orv::TPatternProfiles cal;
  const orv::TPatternProfiles calBefore = cal;
  const orv::PatternLoadResult rc = cal.LoadFromText(text);
  if (rc.ok()) {
    if (cal.mmx <= 0 || cal.mmy <= 0) __builtin_trap();
    if (cal.levels.fields.size() != static_cast<std::size_t>(cal.levels.NLevels)) __builtin_trap();
    if (cal.references.fields.size() != static_cast<std::size_t>(cal.references.NLevels)) __builtin_trap();
    const auto sq = orv::PlaceCalibrationSquares(cal, nullptr, 3, 4, 500, 300);
    if (!sq || sq->levels.size() != cal.levels.fields.size()) __builtin_trap();
    if (sq->background && !sq->masstone) __builtin_trap();
  } else if (!(cal == calBefore) || (rc.code == orv::PatternLoad::kFailed && rc.error.empty())) {
    __builtin_trap();
  }

  orv::TPatternProfilesT tpm;
  if (!tpm.LoadFromText(text).ok()) return 0;
  if (tpm.mmx <= 0.0 || tpm.mmy <= 0.0) __builtin_trap();
  if (tpm.patches.size() != static_cast<std::size_t>(tpm.NPatches) ||
      static_cast<std::int64_t>(tpm.NRows) * tpm.NColumns != tpm.NPatches)
    __builtin_trap();
  // The whole grid and a zone picked from the input's last bytes.
  orv::PatternZone zones[2] = {{0, 0, tpm.NRows - 1, tpm.NColumns - 1}, {}};
  if (size >= 4) {
    zones[1] = {data[size - 4] % 8, data[size - 3] % 8, data[size - 2] % 8, data[size - 1] % 8};
  }
  for (const orv::PatternZone& z : zones) {
    if (!orv::PatternZoneFits(z, tpm)) continue;
    const orv::TPatternProfilesT w = orv::BuildWorkingPattern(tpm, z);
    if (w.NPatches != (z.bottomRow - z.topRow + 1) * (z.rightColumn - z.leftColumn + 1)) __builtin_trap();
    if (w.patches.size() != static_cast<std::size_t>(w.NPatches)) __builtin_trap();
    if (w.patches.front().X != 0.0 || w.patches.front().Y != 0.0) __builtin_trap();
    const auto sq = orv::PlacePatchSquares(w, nullptr, 0, 0, 640, 480);
    if (sq && sq->patches.size() != w.patches.size()) __builtin_trap();
    if (const auto first = orv::InitialPatternZone(tpm, w); first && orv::PatternZoneFits(*first, tpm))
      (void)orv::BuildWorkingPattern(tpm, *first);
  }
  return 0;
}
