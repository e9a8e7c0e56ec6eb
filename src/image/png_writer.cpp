#include "image/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <span>
#include <system_error>
#include <thread>

#include "common/atomic_file.h"

namespace orv {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kStripBytes = 256 * 1024;  // filtered bytes per strip when the caller does not choose
constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;
constexpr std::uint8_t kFilterUp = 2;

void PutBigEndian(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc, data, size));
}

// A whole chunk: length, type, data, CRC of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  const std::size_t at = out.size();
  out.resize(at + 12 + data.size());
  std::uint8_t* p = out.data() + at;
  PutBigEndian(p, static_cast<std::uint32_t>(data.size()));
  std::memcpy(p + 4, type, 4);
  if (!data.empty()) std::memcpy(p + 8, data.data(), data.size());
  PutBigEndian(p + 8 + data.size(), Crc(0, p + 4, 4 + data.size()));
}

// One row as the PNG holds it: the filter type byte, then red-green-blue bytes with the Up filter (each byte
// minus the same byte of the row above; `above` is null for the first row, which counts as a row of zeros).
void FilterRow(const std::uint8_t* src, const std::uint8_t* above, int width, PngPixelOrder order,
               std::uint8_t* out) {
  out[0] = kFilterUp;
  std::uint8_t* o = out + 1;
  const std::size_t n = static_cast<std::size_t>(width) * 3;
  if (order == PngPixelOrder::kRgb) {
    if (above) {
      for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<std::uint8_t>(src[i] - above[i]);
    } else {
      std::memcpy(o, src, n);
    }
    return;
  }
  for (std::size_t i = 0; i < n; i += 3) {
    o[i] = static_cast<std::uint8_t>(src[i + 2] - (above ? above[i + 2] : 0));
    o[i + 1] = static_cast<std::uint8_t>(src[i + 1] - (above ? above[i + 1] : 0));
    o[i + 2] = static_cast<std::uint8_t>(src[i] - (above ? above[i] : 0));
  }
}

struct Strip {
  std::vector<std::uint8_t> chunk;  // a whole IDAT chunk
  std::uint32_t adler = 1;          // of the strip's filtered bytes
  std::size_t filteredBytes = 0;
  std::uint32_t crc = 0;  // of the chunk's type and data
  bool ok = false;
};

// One worker's deflate state and buffers, reused from strip to strip (a fresh zlib state and output buffer per
// strip would cost more in allocation and page faults than the strip's compression).
class StripEncoder {
 public:
  // Raw deflate (the zlib header and trailer are written around the strips), run-length matching only; with
  // that strategy zlib's level makes no difference.
  StripEncoder() { ready_ = deflateInit2(&zs_, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK; }
  ~StripEncoder() {
    if (ready_) deflateEnd(&zs_);
  }
  StripEncoder(const StripEncoder&) = delete;
  StripEncoder& operator=(const StripEncoder&) = delete;

  // Deflates rows [first, last) into an IDAT chunk. The first strip starts the zlib stream; every strip but the
  // last ends on a byte boundary without ending the stream; the last one ends it (its adler-32 trailer is added
  // once every strip's checksum is known).
  void Encode(const PngPixels& px, int first, int last, bool isFirst, bool isLast, Strip& strip) {
    if (!ready_ || deflateReset(&zs_) != Z_OK) return;
    const std::size_t rowBytes = 1 + static_cast<std::size_t>(px.width) * 3;
    if (row_.size() < rowBytes) row_.resize(rowBytes);
    const std::size_t filtered = rowBytes * static_cast<std::size_t>(last - first);
    const std::size_t head = 8 + (isFirst ? 2 : 0);
    // Room for the worst case plus the flush marker and the CRC, so that growing is rare.
    const std::size_t want = head + deflateBound(&zs_, static_cast<uLong>(filtered)) + 16;
    if (out_.size() < want) out_.resize(want);
    std::memcpy(out_.data() + 4, "IDAT", 4);
    if (isFirst) {
      out_[8] = 0x78;  // deflate, 32 KiB window
      out_[9] = 0x01;  // fastest compression hint, no dictionary; 0x7801 is a multiple of 31
    }
    std::size_t used = head;
    auto pump = [&](int flush) {
      for (;;) {
        if (used == out_.size()) out_.resize(out_.size() + out_.size() / 2 + 64);
        const std::size_t room = std::min<std::size_t>(out_.size() - used, UINT_MAX);
        zs_.next_out = out_.data() + used;
        zs_.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&zs_, flush);
        used += room - zs_.avail_out;
        if (rc == Z_STREAM_ERROR) return false;
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs_.avail_in == 0 && zs_.avail_out != 0)) return true;
      }
    };
    std::uint32_t adler = static_cast<std::uint32_t>(adler32_z(0, nullptr, 0));
    for (int y = first; y < last; ++y) {
      const std::uint8_t* src = px.data + static_cast<std::size_t>(y) * px.stride;
      FilterRow(src, y > 0 ? src - px.stride : nullptr, px.width, px.order, row_.data());
      adler = static_cast<std::uint32_t>(adler32_z(adler, row_.data(), rowBytes));
      zs_.next_in = row_.data();
      zs_.avail_in = static_cast<uInt>(rowBytes);
      const int flush = y + 1 < last ? Z_NO_FLUSH : isLast ? Z_FINISH : Z_SYNC_FLUSH;
      if (!pump(flush)) return;
    }
    const std::size_t length = used - 8;
    if (length > kMaxChunkLength) return;
    PutBigEndian(out_.data(), static_cast<std::uint32_t>(length));
    strip.crc = Crc(0, out_.data() + 4, used - 4);
    strip.chunk.reserve(used + 4 + (isLast ? 4 : 0));  // the last one gets the trailer
    strip.chunk.assign(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(used));
    strip.chunk.resize(used + 4);
    PutBigEndian(strip.chunk.data() + used, strip.crc);
    strip.adler = adler;
    strip.filteredBytes = filtered;
    strip.ok = true;
  }

 private:
  z_stream zs_{};
  bool ready_ = false;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> out_;
};

}  // namespace

std::size_t PngEncoded::size() const {
  std::size_t n = 0;
  for (const auto& p : pieces) n += p.size();
  return n;
}

std::vector<std::uint8_t> PngEncoded::Joined() const {
  std::vector<std::uint8_t> all;
  all.reserve(size());
  for (const auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
  return all;
}

PngEncoded EncodePng(const PngPixels& px, const PngWriteOptions& options) {
  PngEncoded result;
  if (px.width <= 0 || px.height <= 0 || !px.data) {
    result.message = "The picture is empty";
    return result;
  }
  if (px.width > (1 << 24) || px.stride < static_cast<std::size_t>(px.width) * 3) {
    result.message = "The picture's rows are not laid out as three bytes per pixel";
    return result;
  }
  const std::size_t rowBytes = 1 + static_cast<std::size_t>(px.width) * 3;
  const int stripRows = options.stripRows > 0
                            ? options.stripRows
                            : static_cast<int>(std::clamp<std::size_t>(kStripBytes / rowBytes, 1, INT_MAX));
  const int strips = (px.height - 1) / stripRows + 1;
  unsigned workers = options.workers ? options.workers : std::max(1u, std::thread::hardware_concurrency());
  workers = std::min(workers, static_cast<unsigned>(strips));

  std::vector<Strip> parts;
  try {
    parts.resize(static_cast<std::size_t>(strips));
  } catch (const std::bad_alloc&) {
    result.message = "Not enough memory to encode the picture";
    return result;
  }
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> noMemory{false};
  auto work = [&] {
    StripEncoder encoder;
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const int k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= strips) return;
      Strip& s = parts[static_cast<std::size_t>(k)];
      const int first = k * stripRows;
      const int last = std::min(px.height, first + stripRows);
      try {
        encoder.Encode(px, first, last, k == 0, k == strips - 1, s);
      } catch (const std::bad_alloc&) {
        noMemory.store(true, std::memory_order_relaxed);
      }
      if (!s.ok) failed.store(true, std::memory_order_relaxed);
    }
  };
  if (workers <= 1) {
    work();
  } else {
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (unsigned i = 1; i < workers; ++i) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones running and this one share the strips
      }
    }
    work();
  }  // the threads have joined here: every strip is read only from now on
  if (failed.load()) {
    const bool memory = noMemory.load();
    result.message = memory ? "Not enough memory to encode the picture" : "The picture could not be compressed";
    return result;
  }

  // The zlib trailer: the adler-32 of all filtered bytes, combined from the strips', closes the last chunk.
  std::uint32_t adler = parts[0].adler;
  for (std::size_t k = 1; k < parts.size(); ++k)
    adler = static_cast<std::uint32_t>(
        adler32_combine(adler, parts[k].adler, static_cast<z_off_t>(parts[k].filteredBytes)));
  Strip& tail = parts.back();
  std::uint8_t trailer[4];
  PutBigEndian(trailer, adler);
  const std::size_t dataEnd = tail.chunk.size() - 4;  // before the CRC
  const std::uint32_t length = static_cast<std::uint32_t>(dataEnd - 8 + 4);
  if (length > kMaxChunkLength) {
    result.message = "The picture could not be compressed";
    return result;
  }
  tail.chunk.resize(dataEnd);
  tail.chunk.insert(tail.chunk.end(), trailer, trailer + 4);
  PutBigEndian(tail.chunk.data(), length);
  const auto crc = static_cast<std::uint32_t>(crc32_combine(tail.crc, Crc(0, trailer, 4), 4));
  tail.chunk.resize(tail.chunk.size() + 4);
  PutBigEndian(tail.chunk.data() + tail.chunk.size() - 4, crc);

  std::vector<std::uint8_t> head(kSignature, kSignature + 8);
  std::uint8_t ihdr[13];
  PutBigEndian(ihdr, static_cast<std::uint32_t>(px.width));
  PutBigEndian(ihdr + 4, static_cast<std::uint32_t>(px.height));
  ihdr[8] = 8;   // bits per sample
  ihdr[9] = 2;   // truecolour
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // not interlaced
  AppendChunk(head, "IHDR", ihdr);
  std::vector<std::uint8_t> iend;
  AppendChunk(iend, "IEND", {});

  result.pieces.reserve(parts.size() + 2);
  result.pieces.push_back(std::move(head));
  for (Strip& s : parts) result.pieces.push_back(std::move(s.chunk));
  result.pieces.push_back(std::move(iend));
  result.ok = true;
  return result;
}

PngWriteResult WritePngFile(const std::filesystem::path& path, const PngPixels& pixels,
                            const PngWriteOptions& options) {
  PngWriteResult result;
  const PngEncoded encoded = EncodePng(pixels, options);
  if (!encoded.ok) {
    result.message = "Cannot write " + path.string() + ": " + encoded.message;
    return result;
  }
  std::vector<std::span<const std::uint8_t>> pieces(encoded.pieces.begin(), encoded.pieces.end());
  errno = 0;
  if (!WriteFileAtomically(path, pieces)) {
    const int error = errno;
    result.message = "Cannot write " + path.string() + (error ? std::string(": ") + std::strerror(error) : "");
    return result;
  }
  result.ok = true;
  return result;
}

PngWriteResult WriteGreyPngFile(const std::filesystem::path& path, const std::uint8_t* data, int width, int height,
                                std::size_t stride) {
  PngWriteResult result;
  if (width <= 0 || height <= 0 || !data || width > (1 << 24) || stride < static_cast<std::size_t>(width)) {
    result.message = "Cannot write " + path.string() + ": the picture is empty or not laid out as one byte per pixel";
    return result;
  }
  const std::size_t rowBytes = 1 + static_cast<std::size_t>(width);
  std::vector<std::uint8_t> filtered;
  std::vector<std::uint8_t> idat;
  try {
    filtered.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = filtered.data() + rowBytes * static_cast<std::size_t>(y);
      row[0] = 0;  // no filter: masks are runs of two values, which deflate well as they are
      std::memcpy(row + 1, data + stride * static_cast<std::size_t>(y), static_cast<std::size_t>(width));
    }
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    idat.resize(size);
    if (compress2(idat.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 6) != Z_OK ||
        size > kMaxChunkLength) {
      result.message = "Cannot write " + path.string() + ": the picture could not be compressed";
      return result;
    }
    idat.resize(size);
  } catch (const std::bad_alloc&) {
    result.message = "Cannot write " + path.string() + ": not enough memory to encode the picture";
    return result;
  }
  std::vector<std::uint8_t> file(kSignature, kSignature + 8);
  std::uint8_t ihdr[13];
  PutBigEndian(ihdr, static_cast<std::uint32_t>(width));
  PutBigEndian(ihdr + 4, static_cast<std::uint32_t>(height));
  ihdr[8] = 8;   // bits per sample
  ihdr[9] = 0;   // greyscale
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // not interlaced
  AppendChunk(file, "IHDR", ihdr);
  AppendChunk(file, "IDAT", idat);
  AppendChunk(file, "IEND", {});
  errno = 0;
  if (!WriteFileAtomically(path, file)) {
    const int error = errno;
    result.message = "Cannot write " + path.string() + (error ? std::string(": ") + std::strerror(error) : "");
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace orv
