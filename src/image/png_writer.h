// 8-bit RGB PNG files written on several threads.
//
// The rows are cut into strips; each worker filters its strips (Up filter) and deflates each strip on its own
// with zlib's run-length strategy (matches only at a distance of one byte: nearly as fast as Huffman coding
// alone, and on filtered pictures about as small as or smaller than zlib's fastest level), ending it on a byte
// boundary with a non-final empty block. The strips, in order, form one
// zlib stream whose checksum is combined from the strips' own, so the file is an ordinary PNG: one IHDR, IDAT
// chunks (one per strip), IEND.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv {

enum class PngPixelOrder { kRgb, kBgr };

// Top-down rows of three-byte pixels; `stride` bytes from one row to the next (at least width * 3).
struct PngPixels {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  PngPixelOrder order = PngPixelOrder::kRgb;
};

struct PngWriteOptions {
  unsigned workers = 0;  // 0: one per processor
  int stripRows = 0;     // rows per strip; 0 chooses about 256 KiB of pixels per strip
};

struct PngEncoded {
  bool ok = false;
  std::string message;  // why it failed
  // The file in pieces (signature and header, one IDAT chunk per strip, end), to be written in order.
  std::vector<std::vector<std::uint8_t>> pieces;
  std::size_t size() const;
  std::vector<std::uint8_t> Joined() const;
};

// Encodes the pixels. Fails (with a message) only for an empty or oversized picture or when zlib does.
PngEncoded EncodePng(const PngPixels& pixels, const PngWriteOptions& options = {});

struct PngWriteResult {
  bool ok = false;
  std::string message;  // "Cannot write PATH: reason" and the like
};

// Encodes and writes the file through a temporary file that replaces `path` only once it is complete and
// flushed; on failure an existing file of that name is left as it was.
PngWriteResult WritePngFile(const std::filesystem::path& path, const PngPixels& pixels,
                            const PngWriteOptions& options = {});

// An 8-bit greyscale PNG (one byte per pixel, rows of `stride` bytes), written like WritePngFile: through a
// temporary file that replaces `path` only once complete. Single-threaded: meant for masks and the like.
PngWriteResult WriteGreyPngFile(const std::filesystem::path& path, const std::uint8_t* data, int width, int height,
                                std::size_t stride);

}  // namespace orv
