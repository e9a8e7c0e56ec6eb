// Fuzz target: refcoeff.ccf text for images of 31 and 121 bands and a few odd counts; every accepted value
// must be finite, and the whitecoeff.ccf text made from them must have the fixed line form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/white_calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int bands : {31, 121, 1, 3}) {
    std::string error;
    const auto values = orv::ParseRefCoeff(text, bands, error);
    if (!values) {
      if (error.empty()) __builtin_trap();
      continue;
    }
    if (values->size() != static_cast<std::size_t>(bands)) __builtin_trap();
    for (float v : *values)
      if (!std::isfinite(v)) __builtin_trap();
    const std::string out = orv::WhiteCoeffText(*values);
    const std::size_t lines = bands == 31 ? 61 : static_cast<std::size_t>(bands);
    if (out.size() != lines * 25) __builtin_trap();
    for (std::size_t i = 0; i < lines; ++i)
      if (out[i * 25 + 23] != '\r' || out[i * 25 + 24] != '\n' || out[i * 25 + 2] != '.' || out[i * 25 + 17] != 'E')
        __builtin_trap();
  }
  return 0;
}
