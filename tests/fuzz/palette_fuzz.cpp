// Fuzz target: palette text through the parser; what it accepts must format and parse back to the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "colour/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  orv::PaletteResult r = orv::ParsePalette(text);
  if (r.palette) {
    orv::PaletteResult again = orv::ParsePalette(orv::FormatPalette(*r.palette));
    if (!again.palette || *again.palette != *r.palette) __builtin_trap();
  } else if (r.error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
