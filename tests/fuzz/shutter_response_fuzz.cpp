// Fuzz target: the synchroniser's response parser with bytes arriving in chunks of arbitrary sizes. The first
// bytes choose the frame variant, the awaited command and the chunk sizes; the outcome must not depend on
// how the bytes were cut, and the parser never holds more than one frame.
#include <cstddef>
#include <cstdint>
#include <span>

#include "instruments/dtc410.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const orv::Dtc410Frames frames = (data[0] & 1) != 0 ? orv::Dtc410Frames::kLong : orv::Dtc410Frames::kShort;
  const std::uint16_t command = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
  std::uint32_t cut = data[3] | 1u;
  std::span<const std::uint8_t> bytes(data + 4, size - 4);

  orv::Dtc410ResponseParser whole;
  whole.Reset(frames, command);
  whole.Feed(bytes);

  orv::Dtc410ResponseParser pieces;
  pieces.Reset(frames, command);
  std::size_t i = 0;
  while (i < bytes.size()) {
    cut = cut * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(bytes.size() - i, 1 + (cut >> 16) % 300);
    pieces.Feed(bytes.subspan(i, n));
    if (pieces.buffered() > 65535u + 9u) __builtin_trap();
    i += n;
  }
  if (whole.complete() != pieces.complete()) __builtin_trap();
  if (whole.complete()) {
    if (whole.frameResult() != pieces.frameResult() || whole.rxStatus() != pieces.rxStatus() ||
        whole.rxData() != pieces.rxData() || whole.rxAddress() != pieces.rxAddress()) {
      __builtin_trap();
    }
    const std::int32_t r = whole.frameResult();
    if (r != 0 && r != orv::kShutterChecksum && r != orv::kShutterTerminator) __builtin_trap();
    if (whole.rxData().size() != whole.rxLength()) __builtin_trap();
  }
  // A request built for the same command is answered by its own echo.
  const auto request = orv::BuildRequestFrame(frames, 1, command, bytes.first(std::min<std::size_t>(bytes.size(), 255)));
  if (request.empty()) __builtin_trap();
  return 0;
}
