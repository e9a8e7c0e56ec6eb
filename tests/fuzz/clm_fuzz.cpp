// Fuzz target: any bytes as a colour table file. The reader either refuses (with a message, unless the document
// element is simply not PatternTable) or gives entries that the writer turns into a document reading back to the
// same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inkjet/color_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orv::ColorTableRead r = orv::ParseColorTable(text);
  if (!r.ok) {
    if (!r.entries.empty()) __builtin_trap();
    if (r.wrongRoot != r.message.empty()) __builtin_trap();
    return 0;
  }
  for (const orv::TColorData& e : r.entries)
    if (e.C < 0 || e.C > 100 || e.M < 0 || e.M > 100 || e.Y < 0 || e.Y > 100 || e.K < 0 || e.K > 100) __builtin_trap();
  const orv::TColorData* white = nullptr;
  const orv::WhiteEntry w = orv::FindWhiteEntry(r.entries);
  if (!r.entries.empty()) white = &r.entries[static_cast<std::size_t>(w.index)];
  if ((white == nullptr) != r.entries.empty()) __builtin_trap();
  const std::string again = orv::ColorTableText(r.entries, orv::GridOfTable(r.entries), true, "01/01/2026");
  const orv::ColorTableRead back = orv::ParseColorTable(again);
  if (!back.ok || back.entries.size() != r.entries.size()) __builtin_trap();
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    orv::TColorData a = r.entries[i], b = back.entries[i];
    if (!r.version || r.version <= 0.2) a.R = a.G = a.B = 0, b.R = b.G = b.B = 0;
    // 15 significant digits: the colour comes back within that precision.
    const auto near = [](double x, double y) { return x == y || (x - y <= 1e-14 * (x < 0 ? -x : x) && y - x <= 1e-14 * (x < 0 ? -x : x)); };
    if (a.Row != b.Row || a.Column != b.Column || a.C != b.C || a.M != b.M || a.Y != b.Y || a.K != b.K ||
        !near(a.L, b.L) || !near(a.a, b.a) || !near(a.b, b.b))
      __builtin_trap();
  }
  return 0;
}
