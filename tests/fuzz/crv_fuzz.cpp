// Fuzz target: any text read as a reference curve file, free and against an acquired curve of the same mode and
// level count. Whatever is read must write back to a file that reads to the same values, and the tone-curve
// steps on it must give N control points and a 6 + 4N byte Photoshop curve.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inkjet/acv_file.h"
#include "inkjet/crv_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orv::CrvParseResult r = orv::ParseCrv(text);
  if (!r.curve) {
    if (r.error.empty()) __builtin_trap();
    (void)orv::ParseCrv(text, orv::CurveMode::kLightness, 10);
    return 0;
  }
  const orv::CurveSet& c = *r.curve;
  const int n = static_cast<int>(c.curve.size()) - 1;
  if (n < 1 || c.curve.back().x != 100.0f || c.curve.back().y != c.background) __builtin_trap();
  const orv::CrvParseResult again = orv::ParseCrv(orv::CrvText(c), c.mode, n);
  if (!again.curve || again.curve->curve != c.curve || again.curve->masstone != c.masstone ||
      again.curve->background != c.background)
    __builtin_trap();

  orv::CurveSet corrected = c;
  orv::CorrectCurve(corrected.curve, corrected.masstone, corrected.background);
  for (const bool rescale : {false, true}) {
    const orv::PSControlPointsResult p = orv::CreatePSControlPoints(corrected, &c, 16, rescale);
    if (!p.error.empty()) {
      if (!rescale || c.masstone != c.background) __builtin_trap();
      continue;
    }
    if (p.points.size() != 16 || p.work.size() != c.curve.size()) __builtin_trap();
    if (orv::AcvBytes(4, p.points).size() != 70) __builtin_trap();
  }
  return 0;
}
