/*
 * Converts a three-sample CIE L*a*b* TIFF of 8 or 16 bits into a four-sample CMYK TIFF with one
 * line per Deflate strip, plus optional L*a*b* preview and gamut files. The input is checked
 * first, then each output is created as a StagedTiff and given its tags. The lines are split into
 * ranges, one thread per range. Each thread reads a line under the shared lock, converts its
 * pixels through OutcomeCache or its own LabToCmyk copy, compresses the lines outside the lock and
 * writes the strips under it again. Only when every thread ends cleanly are all files finished,
 * and only then published.
 */
#include "inkjet/lab_tiff_to_cmyk.h"

#include <libdeflate.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "common/number_format.h"
#include "image/export_file.h"
#include "image/export_tiff.h"
#include "image/sif_lab_to_tif.h"
#include "platform/thread_priority.h"

namespace orv {

// Only the last extension is dropped: "out/print.tif" gives "out/print_prv.tif" and "a.b.tif"
// gives "a.b_prv.tif".
std::filesystem::path PreviewTiffPath(const std::filesystem::path& output) {
  return output.parent_path() / (output.stem().string() + "_prv.tif");
}

std::filesystem::path GamutTiffPath(const std::filesystem::path& output) {
  return output.parent_path() / (output.stem().string() + "_gmt.tif");
}

// Threads read lines in no fixed order, so several are used only when each strip is one line or
// the data is uncompressed; otherwise a single thread reads every line in sequence. A processor
// count of 0 or below counts as 1.
int WorkerCountFor(std::uint32_t rowsPerStrip, std::uint16_t compression, int processors) {
  processors = std::max(processors, 1);
  if (rowsPerStrip == 1 || compression == COMPRESSION_NONE) return processors;
  return 1;
}

std::vector<LineRange> WorkerRanges(std::int64_t lines, int workers) {
  std::vector<LineRange> ranges(static_cast<std::size_t>(std::max(workers, 1)));
  const std::int64_t n = static_cast<std::int64_t>(ranges.size());
  std::int64_t first = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    // Example, 10 lines and 3 workers: lines / n is 3, giving [0,3], [4,7] and finally [8,9]. With
    // 2 lines and 4 workers it gives [0,0], [1,1], [2,1] and [3,1], the last two empty.
    const std::int64_t last = k < n - 1 ? first + lines / n : lines - 1;
    // More workers than lines: a range past the image is empty.
    ranges[static_cast<std::size_t>(k)] = {first, std::min(last, lines - 1)};
    // The next range starts after the unclipped last, so every range after the image stays empty
    // (first > last).
    first = last + 1;
  }
  return ranges;
}

// Example bytes {255, 0x80, 0x7F}: L is 100, a is -128 (the byte read as signed) and b is 127.
LabValue DecodeLab8(const std::uint8_t* p) {
  return {static_cast<double>(p[0]) / 255.0 * 100.0, static_cast<double>(static_cast<std::int8_t>(p[1])),
          static_cast<double>(static_cast<std::int8_t>(p[2]))};
}

// Example words {32768, 0xFF00, 0x0100}: L is about 50.0008, a is -256 / 256 = -1 and b is 1.
LabValue DecodeLab16(const std::uint16_t* p) {
  return {static_cast<double>(p[0]) / 65535.0 * 100.0, static_cast<double>(static_cast<std::int16_t>(p[1])) / 256.0,
          static_cast<double>(static_cast<std::int16_t>(p[2])) / 256.0};
}

namespace {

// Owns the input handle so that it is closed on every return of the converter; libtiffText is
// filled by OpenTiffForReading.
struct TiffReader {
  std::string libtiffText;
  TIFF* tif = nullptr;
  ~TiffReader() {
    if (tif != nullptr) TIFFClose(tif);
  }
};

// What a pixel of given input bytes becomes; workers remember recent ones (images repeat colours a lot).
struct PixelOutcome {
  std::array<std::uint8_t, 4> cmyk{};
  std::array<std::uint8_t, 3> preview{};
  std::array<std::uint8_t, 3> gamut{};
  // Kept per outcome so that a pixel answered from the memory still counts in the tested and
  // out-of-gamut totals.
  bool tested = false;
  bool outOfGamut = false;
};

class OutcomeCache {
 public:
  // Small enough to stay in a processor's second-level cache: a miss costs more than the search it saves.
  static constexpr int kBits = 15;
  // 2^15 slots, each holding one key. Put overwrites whatever shared the index, so Find gives
  // either the exact key's outcome or null.
  OutcomeCache() : slots_(std::size_t{1} << kBits) {}
  const PixelOutcome* Find(std::uint64_t key) const {
    const Slot& s = slots_[Index(key)];
    // Keys use at most 48 bits, so key + 1 never wraps and no real key matches an empty slot.
    return s.key == key + 1 ? &s.value : nullptr;
  }
  void Prefetch(std::uint64_t key) const { __builtin_prefetch(&slots_[Index(key)]); }
  void Put(std::uint64_t key, const PixelOutcome& v) {
    Slot& s = slots_[Index(key)];
    s.key = key + 1;
    s.value = v;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;  // the key + 1; 0 means empty
    PixelOutcome value;
  };
  // Multiplicative hash: the top kBits of the 64-bit product pick the slot, spreading keys that
  // differ only in low bytes.
  static std::size_t Index(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)); }
  std::vector<Slot> slots_;
};

// Each worker compresses its own lines (the zlib stream libtiff's Deflate codec writes) so that only the writing
// of the finished strips waits for the lock. Level 1: a file written once for the printer; it costs about a third
// of the time of libtiff's default level 6 for some 10 % more bytes (bench/README-inkjet.md).
class StripPacker {
 public:
  static constexpr int kLevel = 1;
  StripPacker() : c_(libdeflate_alloc_compressor(kLevel)) {}
  ~StripPacker() {
    if (c_ != nullptr) libdeflate_free_compressor(c_);
  }
  StripPacker(const StripPacker&) = delete;
  StripPacker& operator=(const StripPacker&) = delete;
  // The compressed bytes of `line`, or an empty span when they cannot be had (the caller lets libtiff do it).
  std::span<const std::uint8_t> Pack(const std::vector<std::uint8_t>& line) {
    // No compressor could be allocated: the empty span makes the write fall back to
    // TIFFWriteEncodedStrip.
    if (c_ == nullptr) return {};
    // The bound is the worst case for this input size, so the compressor never runs out of room.
    // out_ only grows, and is reused line after line.
    const std::size_t bound = libdeflate_zlib_compress_bound(c_, line.size());
    if (out_.size() < bound) out_.resize(bound);
    const std::size_t n = libdeflate_zlib_compress(c_, line.data(), line.size(), out_.data(), out_.size());
    return std::span<const std::uint8_t>(out_.data(), n);
  }

 private:
  libdeflate_compressor* c_;
  std::vector<std::uint8_t> out_;
};

// The && chain stops at the first tag libtiff refuses. One row per strip makes strip index equal
// line number, which the strip writes rely on.
bool SetOutputTags(TIFF* t, std::uint32_t width, std::uint32_t height, int samples, int photometric, TIFF* input) {
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
  // The resolution as the input has it; a tag the input lacks stays absent.
  float x = 0.0f, y = 0.0f;
  std::uint16_t unit = 0;
  if (ok && TIFFGetField(input, TIFFTAG_XRESOLUTION, &x)) ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, x) != 0;
  if (ok && TIFFGetField(input, TIFFTAG_YRESOLUTION, &y)) ok = TIFFSetField(t, TIFFTAG_YRESOLUTION, y) != 0;
  if (ok && TIFFGetField(input, TIFFTAG_RESOLUTIONUNIT, &unit)) ok = TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, unit) != 0;
  return ok;
}

}  // namespace

LabTiffResult ConvertLabTiffToCmyk(const LabTiffJob& job, const TColorDataArray& table, LabTiffProgress* progress) {
  LabTiffResult result;
  TiffReader in;
  in.tif = OpenTiffForReading(job.input, in.libtiffText);
  // Every layout refusal gives the same message and the partly filled result.
  auto notLab = [&] {
    result.message = kNotLabTifText;
    return result;
  };
  if (in.tif == nullptr) return notLab();
  // Defaults stand in for tags that TIFFGetFieldDefaulted cannot supply.
  std::uint16_t photometric = 0, samples = 0, planar = PLANARCONFIG_CONTIG, bits = 0, compression = COMPRESSION_NONE;
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  if (!TIFFGetField(in.tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_CIELAB) return notLab();
  // Three contiguous samples of 8 or 16 bits in strips: anything else would be misread.
  TIFFGetFieldDefaulted(in.tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(in.tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(in.tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(in.tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(in.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (samples != 3 || planar != PLANARCONFIG_CONTIG || (bits != 8 && bits != 16) || TIFFIsTiled(in.tif))
    return notLab();
  if (!TIFFGetField(in.tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(in.tif, TIFFTAG_IMAGELENGTH, &height) ||
      width == 0 || height == 0 || width > kMaxLabTiffWidth)
    return notLab();
  // Example: 1000 pixels of 16 bits give 1000 * 3 * 2 = 6000 bytes, the size of the line buffer
  // each worker reads into.
  const std::size_t inLineBytes = static_cast<std::size_t>(width) * 3u * (bits / 8u);
  // A scanline size other than the one computed would make the reads overrun or misplace samples,
  // so such input is refused.
  if (TIFFScanlineSize64(in.tif) != static_cast<std::uint64_t>(inLineBytes)) return notLab();
  result.width = width;
  result.height = height;
  result.bits = bits;

  // Width, height and bits are already in the result when the table or the parameters are refused.
  if (table.empty()) {
    result.message = kEmptyColorTableText;
    return result;
  }
  if (const std::string bad = CheckConversionParams(job.params); !bad.empty()) {
    result.message = bad;
    return result;
  }
  const std::filesystem::path prvPath = PreviewTiffPath(job.output), gmtPath = GamutTiffPath(job.output);
  // A side file counts only when it is asked for. An input that is the same file as any planned
  // output is refused before anything is created.
  for (const auto& out : {job.output, prvPath, gmtPath}) {
    if ((out == job.output || (out == prvPath && job.preview) || (out == gmtPath && job.gamutMap)) &&
        IsSameFile(job.input, out)) {
      result.message = SameFileMessage(job.input);
      return result;
    }
  }

  // StagedTiff::Create puts its own reason into result.message on failure. Outputs already created
  // are dropped when the function returns.
  std::unique_ptr<StagedTiff> out = StagedTiff::Create(job.output, result.message);
  if (!out) return result;
  std::unique_ptr<StagedTiff> prv, gmt;
  if (job.preview && !(prv = StagedTiff::Create(prvPath, result.message))) return result;
  if (job.gamutMap && !(gmt = StagedTiff::Create(gmtPath, result.message))) return result;
  // The print file is CMYK (separated, 4 samples); the side files are L*a*b* with 3 samples.
  bool tagsOk = SetOutputTags(out->handle(), width, height, 4, PHOTOMETRIC_SEPARATED, in.tif);
  if (prv) tagsOk = tagsOk && SetOutputTags(prv->handle(), width, height, 3, PHOTOMETRIC_CIELAB, in.tif);
  if (gmt) tagsOk = tagsOk && SetOutputTags(gmt->handle(), width, height, 3, PHOTOMETRIC_CIELAB, in.tif);
  if (!tagsOk) {
    result.message = kTiffNotEnoughMemoryText;
    return result;
  }

  const int workers = WorkerCountFor(rowsPerStrip, compression, job.processors);
  result.workers = workers;
  const std::vector<LineRange> ranges = WorkerRanges(height, workers);
  if (progress) progress->OnStart(height, workers);

  // The paper white's bytes and each entry's bytes for the side files.
  const WhiteEntry white = FindWhiteEntry(table);
  std::vector<std::array<std::uint8_t, 3>> entryBytes;
  entryBytes.reserve(table.size());
  for (const TColorData& e : table) entryBytes.push_back(TableLabBytes(e.L, e.a, e.b));
  // If either side file is wanted, both side lines are filled for every pixel; only the existing
  // files are packed and written.
  const bool sides = prv != nullptr || gmt != nullptr;

  std::mutex lock;  // every libtiff call, the counters and the failure
  std::int64_t linesDone = 0, tested = 0, outOfGamut = 0;
  bool failed = false, cancelled = false;
  std::string failure;

  // The search structure is built once; each worker's copy shares it (read only).
  const LabToCmyk model(table, job.params, job.search);
  auto work = [&](LineRange range) {
    LowerThreadPriority();
    // Each worker's copy keeps its own search state (the last nearest entry and the neighbour
    // buffer) while sharing the model's tree and grid.
    LabToCmyk converter(model);
    OutcomeCache cache;
    std::vector<std::uint8_t> inLine(inLineBytes);
    std::vector<std::uint64_t> keys(width);
    std::vector<LabValue> labs(width);
    // Set again after each line; the first line always tries the memory on every pixel.
    bool useMemory = true;
    std::vector<std::uint8_t> cmykLine(static_cast<std::size_t>(width) * 4u);
    std::vector<std::uint8_t> prvLine(sides ? static_cast<std::size_t>(width) * 3u : 0);
    std::vector<std::uint8_t> gmtLine(sides ? static_cast<std::size_t>(width) * 3u : 0);
    StripPacker packCmyk, packPrv, packGmt;
    for (std::int64_t line = range.first; line <= range.last; ++line) {
      {
        std::lock_guard g(lock);
        // Another worker failed or saw the cancel: this one stops before reading again.
        if (failed || cancelled) return;
        if (progress && progress->IsCancelled()) {
          cancelled = true;
          return;
        }
        // Reads go one at a time under the lock, because libtiff's handle is not shared across
        // threads.
        if (TIFFReadScanline(in.tif, inLine.data(), static_cast<std::uint32_t>(line), 0) < 0) {
          failed = true;
          failure = FormatWithInts("Line %d of ", {line}) + job.input.filename().string() + " cannot be read";
          return;
        }
      }
      std::int64_t lineTested = 0, lineOut = 0;
      // The line decoded once: each pixel's bytes as a key of the memory, and its L*a*b*.
      for (std::uint32_t s = 0; s < width; ++s) {
        if (bits == 8) {
          const std::uint8_t* p = &inLine[3u * s];
          // Example bytes {10, 20, 30} give key 10 + 20 * 256 + 30 * 65536 = 1971210. The 16-bit
          // form packs three words into 48 bits.
          keys[s] = p[0] | (static_cast<std::uint64_t>(p[1]) << 8) | (static_cast<std::uint64_t>(p[2]) << 16);
          labs[s] = DecodeLab8(p);
        } else {
          // The words are used as libtiff delivers them in the buffer.
          const auto* p = reinterpret_cast<const std::uint16_t*>(inLine.data()) + 3u * s;
          keys[s] = p[0] | (static_cast<std::uint64_t>(p[1]) << 16) | (static_cast<std::uint64_t>(p[2]) << 32);
          labs[s] = DecodeLab16(p);
        }
      }
      // Where colours hardly repeat (a previous line found less than 1 in 32 in the memory) the memory is only
      // tried on every 16th pixel, enough to notice when they start repeating again.
      std::int64_t lookups = 0, hits = 0;
      const std::uint32_t memoryStep = useMemory ? 1 : 16;
      for (std::uint32_t s = 0; s < width; ++s) {
        // The memory a pixel some way ahead will need is asked for now, so that it has arrived by then.
        if (constexpr std::uint32_t kAhead = 8; s + kAhead < width) {
          // Slots are prefetched only for pixels whose position is a multiple of memoryStep, the
          // ones that will try the memory.
          if ((s + kAhead) % memoryStep == 0) cache.Prefetch(keys[s + kAhead]);
          const LabValue& ahead = labs[s + kAhead];
          converter.Prefetch(ahead.L, ahead.a, ahead.b);
        }
        const std::uint64_t key = keys[s];
        const LabValue& lab = labs[s];
        const bool tryMemory = s % memoryStep == 0;
        const PixelOutcome* hit = tryMemory ? cache.Find(key) : nullptr;
        lookups += tryMemory ? 1 : 0;
        hits += hit != nullptr ? 1 : 0;
        PixelOutcome o;
        if (hit != nullptr) {
          o = *hit;
        } else {
          const PixelResult r = converter.Convert(lab.L, lab.a, lab.b);
          o.cmyk = r.bytes;
          o.tested = r.tested;
          o.outOfGamut = r.outOfGamut;
          if (sides) {
            if (r.paper) {
              o.preview = white.labBytes;
            } else {
              // A negative nearest means Convert did not search for it, as with interpolation
              // without reproducibility; it is searched for here.
              const std::int32_t n = r.nearest >= 0 ? r.nearest : converter.Nearest(lab.L, lab.a, lab.b);
              o.preview = entryBytes[static_cast<std::size_t>(n)];
            }
            o.gamut = o.outOfGamut ? kOutOfGamutLabBytes : o.preview;
          }
          // Only pixels that tried the memory store their outcome, so with step 16 the memory
          // holds only the sampled pixels.
          if (tryMemory) cache.Put(key, o);
        }
        std::copy(o.cmyk.begin(), o.cmyk.end(), cmykLine.begin() + 4 * static_cast<std::ptrdiff_t>(s));
        if (sides) {
          std::copy(o.preview.begin(), o.preview.end(), prvLine.begin() + 3 * static_cast<std::ptrdiff_t>(s));
          std::copy(o.gamut.begin(), o.gamut.end(), gmtLine.begin() + 3 * static_cast<std::ptrdiff_t>(s));
        }
        lineTested += o.tested ? 1 : 0;
        lineOut += o.outOfGamut ? 1 : 0;
      }
      // Example: 1000 lookups with 31 hits gives 992 < 1000, so the next line samples. At width
      // 1600 that line makes 100 lookups and needs 4 hits to switch back.
      useMemory = hits * 32 >= lookups;
      // Compression runs outside the lock, so workers overlap in it.
      const std::span<const std::uint8_t> packedCmyk = packCmyk.Pack(cmykLine);
      const std::span<const std::uint8_t> packedPrv = prv ? packPrv.Pack(prvLine) : std::span<const std::uint8_t>{};
      const std::span<const std::uint8_t> packedGmt = gmt ? packGmt.Pack(gmtLine) : std::span<const std::uint8_t>{};
      std::lock_guard g(lock);
      if (failed || cancelled) return;
      // Valid because each strip holds exactly one line.
      const auto strip = static_cast<std::uint32_t>(line);
      // Raw bytes are written as packed; an empty span lets libtiff compress. The const_cast only
      // satisfies TIFFWriteRawStrip's parameter type.
      auto write = [&](StagedTiff* f, std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> packed) {
        if (f == nullptr || failed) return;
        const tmsize_t written =
            packed.empty()
                ? TIFFWriteEncodedStrip(f->handle(), strip, bytes.data(), static_cast<tmsize_t>(bytes.size()))
                : TIFFWriteRawStrip(f->handle(), strip, const_cast<std::uint8_t*>(packed.data()),
                                    static_cast<tmsize_t>(packed.size()));
        if (written < 0) {
          failed = true;
          failure = FormatWithInts("Error writing line %d of ", {line}) + f->target().filename().string() +
                    (f->libtiffText().empty() ? "" : " (" + f->libtiffText() + ")");
        }
      };
      write(out.get(), cmykLine, packedCmyk);
      write(prv.get(), prvLine, packedPrv);
      write(gmt.get(), gmtLine, packedGmt);
      // The counters and progress move only after all three strips of the line were written.
      if (failed) return;
      tested += lineTested;
      outOfGamut += lineOut;
      ++linesDone;
      if (progress) progress->OnLines(linesDone);
    }
  };
  {
    // The jthreads join as the block ends, so every worker is done before the shared results are
    // read.
    std::vector<std::jthread> threads;
    threads.reserve(ranges.size());
    for (const LineRange& r : ranges) threads.emplace_back(work, r);
  }
  result.tested = tested;
  result.outOfGamut = outOfGamut;
  if (cancelled) {
    result.aborted = true;
    return result;  // the staged outputs are removed as they go out of scope
  }
  if (failed) {
    result.message = failure;
    return result;
  }
  // Every file is finished before any is published, so a finishing failure leaves none renamed
  // into place.
  std::vector<StagedTiff*> files{out.get()};
  if (prv) files.push_back(prv.get());
  if (gmt) files.push_back(gmt.get());
  for (StagedTiff* f : files) {
    if (!f->Finish()) {
      result.message = "Error writing " + f->target().filename().string();
      return result;
    }
  }
  for (StagedTiff* f : files) {
    if (!f->Publish()) {
      result.message = "Error writing " + f->target().filename().string();
      // What was already renamed into place is removed: the outputs come as a whole or not at all.
      for (const std::filesystem::path& done : result.files) std::filesystem::remove(done);
      result.files.clear();
      return result;
    }
    result.files.push_back(f->target());
  }
  result.ok = true;
  // The text includes the in-gamut share only when reproducibility was tested on at least one
  // pixel.
  result.message = TiffCompletionText(job.params.reproducibility, tested, outOfGamut);
  return result;
}

}  // namespace orv
