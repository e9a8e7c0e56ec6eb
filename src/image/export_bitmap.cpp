/*
 * Packs a picture into an uncompressed 24-bit BMP in memory. The file has a 14-byte file header
 * and a 40-byte info header, then bottom-up rows padded to four bytes.
 */
#include "image/export_bitmap.h"

#include <cstring>

#include "common/le_io.h"

namespace orv {

std::optional<std::vector<std::uint8_t>> EncodeBmp24(std::span<const std::uint8_t> picture, int width, int height,
                                                     std::size_t stride) {
  if (width < 1 || height < 1) return std::nullopt;
  const std::uint64_t pixelBytes = 3 * static_cast<std::uint64_t>(width);
  if (stride < pixelBytes) return std::nullopt;
  // Only the last row needs its full pixel bytes, not a whole stride.
  if (picture.size() < stride * static_cast<std::uint64_t>(height - 1) + pixelBytes) return std::nullopt;
  constexpr std::uint32_t kHeaderBytes = 14 + 40;
  // Width 5 gives 15 pixel bytes and a 16-byte row. The padding keeps the vector's zeros.
  const std::uint64_t rowBytes = (pixelBytes + 3) / 4 * 4;
  const std::uint64_t imageBytes = rowBytes * static_cast<std::uint64_t>(height);
  // The file size must fit the format's signed 32-bit limit.
  if (imageBytes + kHeaderBytes > 0x7FFFFFFFu) return std::nullopt;

  std::vector<std::uint8_t> file(kHeaderBytes + imageBytes, 0);
  const std::span<std::uint8_t> b(file);
  file[0] = 'B';
  file[1] = 'M';
  PutLE(b, 2, static_cast<std::uint32_t>(file.size()));
  PutLE(b, 10, kHeaderBytes);
  PutLE(b, 14, std::uint32_t{40});
  PutLE(b, 18, static_cast<std::int32_t>(width));
  PutLE(b, 22, static_cast<std::int32_t>(height));  // positive: the last row of the picture comes first
  PutLE(b, 26, std::uint16_t{1});
  PutLE(b, 28, std::uint16_t{24});
  PutLE(b, 30, std::uint32_t{0});  // no compression
  PutLE(b, 34, static_cast<std::uint32_t>(imageBytes));
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* src = picture.data() + static_cast<std::size_t>(height - 1 - r) * stride;
    // Bytes are copied unchanged, so the picture must already be in BMP's blue, green, red order.
    std::memcpy(file.data() + kHeaderBytes + static_cast<std::size_t>(r) * rowBytes, src, pixelBytes);
  }
  return file;
}

}  // namespace orv
