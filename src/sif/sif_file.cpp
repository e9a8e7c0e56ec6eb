/*
 * Reads and writes spectral image files whose first bytes are one of five magics, versions 1.0 to
 * 1.6. A read recognises the magic and decodes that version's header into a SifHeader. For 1.4,
 * 1.5 and 1.6 it also derives a SifLayout giving where the band table, white coefficients, dark
 * and white references and image cube lie; ReadSifData then fills caller-sized blocks from a
 * ByteSource, reading a large cube in parallel pieces. SifWriter writes the same sections in the
 * same order into a staged file: Begin writes everything before the cube, WriteData or WriteCounts
 * append the cube, and Commit checks its length and finishes the file.
 */
#include "sif/sif_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "common/le_io.h"
#include "platform/platform.h"

namespace orv {

// A big-endian host stops the build here, because sections are copied as raw bytes into u16 and
// float32 blocks with no byte swapping.
static_assert(std::endian::native == std::endian::little,
              "image data is read and written straight from and into host blocks of u16 and float32");

namespace {

// Entry 0 is the base that RecogniseMagic compares against; SifMagic looks entries up by version,
// so order matters only for the former.
constexpr std::array<std::pair<int, const char*>, 5> kMagics{{
    {kSifVersion10, "QX1.0.MD"},
    {kSifVersion12, "QX1.2.MD"},
    {kSifVersion14, "QX1.4.MD"},
    {kSifVersion15, "QX1.5.MD"},
    {kSifVersion16, "QX1.6.MD"},
}};

constexpr std::size_t kOldHeaderSize = 136;
constexpr std::size_t kPacked14HeaderSize = 136;
// Header sizes after the magic: 1.5 is the 1.4 layout plus the int32 band count at offset 136,
// hence 136 + 4 = 140.
constexpr std::size_t kPacked15HeaderSize = 140;
// Old headers carry no band count or extent, so reading one fills in these values.
constexpr int kOldHeaderBands = 31;
constexpr float kOldHeaderExtentMm = 100.0f;

// Field offsets of the packed header of versions 1.4 and 1.5 (after the magic).
constexpr std::size_t kPackedName = 0;
constexpr std::size_t kPackedAcquiredAt = 12;
constexpr std::size_t kPackedLines = 20;
constexpr std::size_t kPackedSamples = 22;
constexpr std::size_t kPackedWidthMm = 24;
constexpr std::size_t kPackedLengthMm = 28;
constexpr std::size_t kPackedComments = 32;
constexpr std::size_t kPackedBands = 136;

// Field offsets of the old header of versions 1.0 and 1.2 (after the magic).
constexpr std::size_t kOldName = 0;
constexpr std::size_t kOldAcquiredAt = 16;
constexpr std::size_t kOldLines = 24;
constexpr std::size_t kOldSamples = 26;
constexpr std::size_t kOldComments = 32;

// Band record: u16 pixel, 2 reserved, float32 wavelength, bool selected, 3 reserved.
constexpr std::size_t kBandPixel = 0;
constexpr std::size_t kBandWavelength = 4;
constexpr std::size_t kBandSelected = 8;
static_assert(kBandRecordSize == 12);

// The version a magic names: each byte that differs from the 1.0 magic decides the version by the first
// magic that carries it at that position. The magics differ only in the minor digit, so in effect this is
// the version of the one magic the bytes spell; anything else is not a spectral image file.
int RecogniseMagic(std::span<const std::uint8_t> m) {
  // Starts as 1.0 and keeps the version of the last differing byte; returns kSifBadMagic at the
  // first byte that no magic has at its position. E.g. "QX1.5.MD" differs from the base only at
  // index 4, where entry 3 matches, giving kSifVersion15.
  int version = kSifVersion10;
  const char* base = kMagics[0].second;
  for (std::size_t i = 0; i < kSifMagicSize; ++i) {
    if (m[i] == static_cast<std::uint8_t>(base[i])) continue;
    bool matched = false;
    for (std::size_t k = 1; k < kMagics.size() && !matched; ++k) {
      if (m[i] == static_cast<std::uint8_t>(kMagics[k].second[i])) {
        version = kMagics[k].first;
        matched = true;
      }
    }
    if (!matched) return kSifBadMagic;
  }
  return version;
}

bool ReadBytes(const ByteSource& source, std::uint64_t offset, void* out, std::uint64_t size) {
  return source.ReadExactAt(offset, std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), size));
}

// A whole cube into a new block. Most of the time of such a read is not the copy but the kernel handing out
// and clearing the block's fresh pages, which one core does at about a third of the copy's speed; reading
// separate pieces of the section on every processor at once spreads that work. Small sections are read in
// one piece.
bool ReadLargeSection(const ByteSource& source, std::uint64_t offset, std::uint8_t* out, std::uint64_t size) {
  // Sections under 32 MiB, or hosts giving fewer than two pieces, take one read. There are at most
  // 16 pieces, one per processor, and never more than one per 2 MiB of section; a processor count
  // of 0 also falls back to the single read.
  constexpr std::uint64_t kParallelFrom = 32ull << 20;
  constexpr std::uint64_t kPieceAlign = 2ull << 20;
  const unsigned processors = ProcessorCount();
  const std::uint64_t pieces = std::min<std::uint64_t>({processors, 16, size / kPieceAlign});
  if (size < kParallelFrom || pieces < 2) return ReadBytes(source, offset, out, size);

  // The piece length is rounded up to a multiple of 2 MiB, which can leave trailing pieces
  // starting past the end. E.g. 34 MiB on 16 processors: pieces = min(16, 16, 17) = 16, piece =
  // 2.125 MiB rounded to 4 MiB, so k = 9 starts at 36 MiB and the loop stops there.
  std::uint64_t piece = (size + pieces - 1) / pieces;
  piece = (piece + kPieceAlign - 1) / kPieceAlign * kPieceAlign;
  // char rather than bool so each thread writes a byte of its own; std::vector<bool> packs flags
  // into shared words.
  std::vector<char> ok(pieces, 0);
  {
    // The readers are joined when this block ends, before ok is examined, so the references the
    // lambdas hold to source, out and ok stay valid for every read.
    std::vector<std::jthread> readers;
    for (std::uint64_t k = 1; k < pieces; ++k) {
      const std::uint64_t start = k * piece;
      if (start >= size) break;
      const std::uint64_t length = std::min(piece, size - start);
      auto read = [&, k, start, length] { ok[k] = ReadBytes(source, offset + start, out + start, length); };
      try {
        readers.emplace_back(read);
      } catch (const std::system_error&) {
        read();  // no thread to be had: this piece on the calling thread
      }
    }
    // Piece 0 is read on the calling thread while the others run.
    ok[0] = ReadBytes(source, offset, out, std::min(piece, size));
    // Pieces the loop never started are marked as read so they do not fail the result; in the 34
    // MiB example these are k = 9..15.
    for (std::uint64_t k = 1; k < pieces; ++k)
      if (k * piece >= size) ok[k] = 1;  // pieces past the end
  }
  return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

}  // namespace

std::string SifMagic(int version) {
  for (const auto& [code, magic] : kMagics)
    if (code == version) return magic;
  return {};
}

// Counts bytes after the magic; an unknown version gives 0.
std::size_t SifHeaderSizeOnDisk(int version) {
  switch (version) {
    case kSifVersion10:
    case kSifVersion12:
      return kOldHeaderSize;
    case kSifVersion14:
      return kPacked14HeaderSize;
    case kSifVersion15:
      return kPacked15HeaderSize;
    case kSifVersion16:
      return SifHeader::kSize;
    default:
      return 0;
  }
}

// Sections follow each other without gaps. E.g. 31 bands and 100 samples: the band table takes 31
// * 12 = 372 bytes, the coefficients 124, each reference 2 * 100 * 31 = 6200 bytes, and a counts
// cube 2 * lines * 100 * 31.
std::optional<SifLayout> ComputeSifLayout(int version, const SifHeader& h) {
  // 1.0 and 1.2 get no layout, so their files are readable only up to the header.
  if (version != kSifVersion14 && version != kSifVersion15 && version != kSifVersion16) return std::nullopt;
  if (h.bands < kMinBands || h.bands > kMaxBands) return std::nullopt;
  if (h.lines == 0 || h.samples == 0) return std::nullopt;
  if (h.dataType != SifHeader::kDataCounts && h.dataType != SifHeader::kDataLab) return std::nullopt;
  // Every factor is bounded (N <= 256, S and L <= 65535), so 64-bit arithmetic cannot overflow here.
  const std::uint64_t n = static_cast<std::uint64_t>(h.bands);
  const std::uint64_t s = h.samples;
  const std::uint64_t l = h.lines;
  SifLayout layout;
  layout.version = version;
  layout.bandTableOffset = kSifMagicSize + SifHeaderSizeOnDisk(version);
  layout.coeffOffset = layout.bandTableOffset + kBandRecordSize * n;
  layout.darkOffset = layout.coeffOffset + 4 * n;
  layout.referenceBytes = 2 * s * n;
  layout.whiteOffset = layout.darkOffset + layout.referenceBytes;
  layout.dataOffset = layout.whiteOffset + layout.referenceBytes;
  layout.dataBytes = h.dataType == SifHeader::kDataLab ? l * s * kLabPixelBytes : l * s * n * 2;
  layout.fileBytes = layout.dataOffset + layout.dataBytes;
  return layout;
}

int ReadSifHeader(const std::filesystem::path& path, SifHeader& header, SifLayout* layout) {
  // The header is reset before anything is opened, so on every error the caller gets a default
  // header with kVersion14Bands bands.
  header = SifHeader{};
  header.bands = kVersion14Bands;
  auto file = ReadOnlyFile::Open(path);
  if (!file) return kSifCannotOpen;
  return ReadSifHeader(FileByteSource(*file), header, layout);
}

int ReadSifHeader(const ByteSource& source, SifHeader& header, SifLayout* layout) {
  header = SifHeader{};
  // The 1.4 packed header holds no band count, so 1.4 keeps this value; 1.5 overwrites it from
  // kPackedBands.
  header.bands = kVersion14Bands;
  const auto size = source.Size();
  if (!size) return kSifCannotOpen;

  std::array<std::uint8_t, kSifMagicSize> magic{};
  // A source shorter than a magic is reported as not a spectral image; one whose header is cut
  // short, as an invalid layout.
  if (*size < kSifMagicSize) return kSifBadMagic;
  if (!source.ReadExactAt(0, magic)) return kSifCannotOpen;
  const int version = RecogniseMagic(magic);
  if (version < 0) return version;

  const std::size_t headerSize = SifHeaderSizeOnDisk(version);
  if (*size < kSifMagicSize + headerSize) return kSifInvalidLayout;
  // raw is zero-filled and sized for the 1.6 header; b views only the bytes of this version's
  // header.
  std::array<std::uint8_t, SifHeader::kSize> raw{};
  std::span<const std::uint8_t> b(raw.data(), headerSize);
  if (!source.ReadExactAt(kSifMagicSize, std::span<std::uint8_t>(raw.data(), headerSize))) return kSifCannotOpen;

  switch (version) {
    case kSifVersion10:
    case kSifVersion12:
      // The old header has no extent, band count or data type: the workstation always showed these files
      // as 100 x 100 mm, 31 bands of counts, and only their header is readable.
      header.SetName(GetPString(b, kOldName, SifHeader::kNameFieldSize));
      header.acquiredAt = GetLE<double>(b, kOldAcquiredAt);
      header.lines = GetLE<std::uint16_t>(b, kOldLines);
      header.samples = GetLE<std::uint16_t>(b, kOldSamples);
      header.SetComments(GetPString(b, kOldComments, SifHeader::kCommentsFieldSize));
      header.widthMm = kOldHeaderExtentMm;
      header.lengthMm = kOldHeaderExtentMm;
      header.bands = kOldHeaderBands;
      // Old files get no size check: only their header is read, and ReadSifData turns them away.
      if (layout) *layout = SifLayout{.version = version};
      return version;
    case kSifVersion14:
    case kSifVersion15:
      // Name and comments are copied as raw fields here, whereas the old versions go through
      // GetPString and the setters.
      std::copy_n(b.begin() + kPackedName, SifHeader::kNameFieldSize, header.nameField.begin());
      header.acquiredAt = GetLE<double>(b, kPackedAcquiredAt);
      header.lines = GetLE<std::uint16_t>(b, kPackedLines);
      header.samples = GetLE<std::uint16_t>(b, kPackedSamples);
      header.widthMm = GetLE<float>(b, kPackedWidthMm);
      header.lengthMm = GetLE<float>(b, kPackedLengthMm);
      std::copy_n(b.begin() + kPackedComments, SifHeader::kCommentsFieldSize, header.commentsField.begin());
      if (version == kSifVersion15) header.bands = GetLE<std::int32_t>(b, kPackedBands);
      break;
    default:
      header = SifHeader::FromBytes(b);
      break;
  }

  const auto computed = ComputeSifLayout(version, header);
  // A file shorter than its layout is rejected; bytes beyond fileBytes are accepted.
  if (!computed || computed->fileBytes > *size) return kSifInvalidLayout;
  if (layout) *layout = *computed;
  return version;
}

int ReadSifData(const std::filesystem::path& path, SifHeader& header, TPixelForReflect& bandTable,
                std::span<std::uint8_t> image, std::span<std::uint16_t> dark, std::span<std::uint16_t> white,
                TReflVisDati& whiteCoeff) {
  auto file = ReadOnlyFile::Open(path);
  if (!file) return kSifCannotOpen;
  file->AdviseSequential();
  return ReadSifData(FileByteSource(*file), header, bandTable, image, dark, white, whiteCoeff);
}

int ReadSifData(const ByteSource& source, SifHeader& header, TPixelForReflect& bandTable, std::span<std::uint8_t> image,
                std::span<std::uint16_t> dark, std::span<std::uint16_t> white, TReflVisDati& whiteCoeff) {
  // Header, band table and coefficients are decoded into locals and handed out only after every
  // read succeeds; dark, white and image are filled in place, so a failure can leave them partly
  // written.
  SifHeader h;
  SifLayout layout;
  const int version = ReadSifHeader(source, h, &layout);
  if (version < 0) return version;
  if (version == kSifVersion10 || version == kSifVersion12) return kSifCannotOpen;

  // ComputeSifLayout has bounded n by kMaxBands, so the band table fits the fixed stack array
  // below.
  const std::size_t n = static_cast<std::size_t>(h.bands);
  if (dark.size_bytes() != layout.referenceBytes || white.size_bytes() != layout.referenceBytes) return kSifReadFailed;
  // When the file-backed flag (onDisk) is set, the cube is not read and the image block's size is
  // not checked.
  const bool loadData = h.onDisk == 0;
  if (loadData && image.size() != layout.dataBytes) return kSifReadFailed;

  std::array<std::uint8_t, kMaxBands * kBandRecordSize> table{};
  if (!ReadBytes(source, layout.bandTableOffset, table.data(), n * kBandRecordSize)) return kSifReadFailed;
  TReflVisDati coeff(n);
  // The coefficients are read as n raw float32 values straight into the vector's storage.
  if (!ReadBytes(source, layout.coeffOffset, coeff.data(), n * sizeof(float))) return kSifReadFailed;
  if (!ReadBytes(source, layout.darkOffset, dark.data(), layout.referenceBytes)) return kSifReadFailed;
  if (!ReadBytes(source, layout.whiteOffset, white.data(), layout.referenceBytes)) return kSifReadFailed;
  // The cube goes straight into its final block: no staging copy, no per-element loop.
  if (loadData && !ReadLargeSection(source, layout.dataOffset, image.data(), layout.dataBytes)) return kSifReadFailed;

  header = h;
  bandTable = DecodeBandTable(std::span<const std::uint8_t>(table.data(), n * kBandRecordSize), h.bands);
  whiteCoeff = std::move(coeff);
  return 0;
}

int ProbeSifVersion(const std::filesystem::path& path) {
  auto file = ReadOnlyFile::Open(path);
  if (!file) return kSifCannotOpen;
  return ProbeSifVersion(FileByteSource(*file));
}

int ProbeSifVersion(const ByteSource& source) {
  // Only bytes 2 to 4 decide: '1' '.' followed by 0, 2, 4 or 5 selects a version, with 1.0
  // reported as not openable. Any other bytes there, including those of no known magic, are taken
  // as 1.6.
  std::array<std::uint8_t, kSifMagicSize> m{};
  if (!source.ReadExactAt(0, m)) return kSifCannotOpen;
  if (m[2] == '1' && m[3] == '.') {
    switch (m[4]) {
      case '0':
        return kSifCannotOpen;
      case '2':
        return kSifVersion12;
      case '4':
        return kSifVersion14;
      case '5':
        return kSifVersion15;
      default:
        break;
    }
  }
  return kSifVersion16;
}

void EncodeBandTable(const TPixelForReflect& bandTable, std::span<std::uint8_t> out) {
  // The output is zeroed first, so reserved bytes and unused records are 0; a record is written
  // only while all 12 of its bytes fit.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  for (std::size_t i = 0; i < bandTable.size() && (i + 1) * kBandRecordSize <= out.size(); ++i) {
    const std::size_t o = i * kBandRecordSize;
    PutLE(out, o + kBandPixel, bandTable[i].pixel);
    PutLE(out, o + kBandWavelength, bandTable[i].wavelength);
    out[o + kBandSelected] = bandTable[i].selected ? 1 : 0;
  }
}

TPixelForReflect DecodeBandTable(std::span<const std::uint8_t> bytes, int bands) {
  TPixelForReflect table;
  if (bands <= 0) return table;
  // Decodes min(bands, whole records in bytes) entries; a non-positive count gives an empty table.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bands), bytes.size() / kBandRecordSize);
  table.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t o = i * kBandRecordSize;
    table[i].pixel = GetLE<std::uint16_t>(bytes, o + kBandPixel);
    table[i].wavelength = GetLE<float>(bytes, o + kBandWavelength);
    table[i].selected = bytes[o + kBandSelected] != 0;
  }
  return table;
}

std::vector<std::uint8_t> EncodeSifHeaderForVersion(int version, const SifHeader& h) {
  // 1.6 uses the header's own serialisation; 1.4 and 1.5 get the packed layout with zeros between
  // fields; any other version yields an empty vector.
  if (version == kSifVersion16) {
    const auto bytes = h.ToBytes();
    return {bytes.begin(), bytes.end()};
  }
  if (version != kSifVersion14 && version != kSifVersion15) return {};
  std::vector<std::uint8_t> out(SifHeaderSizeOnDisk(version), 0);
  std::span<std::uint8_t> b(out);
  std::copy(h.nameField.begin(), h.nameField.end(), out.begin() + kPackedName);
  PutLE(b, kPackedAcquiredAt, h.acquiredAt);
  PutLE(b, kPackedLines, h.lines);
  PutLE(b, kPackedSamples, h.samples);
  PutLE(b, kPackedWidthMm, h.widthMm);
  PutLE(b, kPackedLengthMm, h.lengthMm);
  std::copy(h.commentsField.begin(), h.commentsField.end(), out.begin() + kPackedComments);
  if (version == kSifVersion15) PutLE(b, kPackedBands, h.bands);
  return out;
}

// ---- writer ----

namespace {
// Pieces up to this size (1 MiB) are gathered in the buffer before reaching the file.
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

}  // namespace

SifWriter::~SifWriter() { Discard(); }

void SifWriter::Discard() { file_.reset(); }

std::unique_ptr<SifWriter> SifWriter::Begin(const std::filesystem::path& path, const SifHeader& header,
                                            const TPixelForReflect& bandTable, const TReflVisDati& whiteCoeff,
                                            std::span<const std::uint16_t> dark, std::span<const std::uint16_t> white,
                                            SifWriteError* error, int version) {
  auto fail = [&](SifWriteError e) -> std::unique_ptr<SifWriter> {
    if (error) *error = e;
    return nullptr;
  };
  // Besides the checks below, ComputeSifLayout limits the version to 1.4, 1.5 or 1.6 and checks
  // bands, dimensions and data type.
  const auto layout = ComputeSifLayout(version, header);
  if (!layout) return fail(SifWriteError::kInvalidImage);
  // The older versions have no data type or file-backed flag, and 1.4 no band count: write only what
  // reads back as the same image.
  if (version != kSifVersion16 && (header.dataType != SifHeader::kDataCounts || header.onDisk != 0))
    return fail(SifWriteError::kInvalidImage);
  if (version == kSifVersion14 && header.bands != kVersion14Bands) return fail(SifWriteError::kInvalidImage);
  const std::size_t n = static_cast<std::size_t>(header.bands);
  if (bandTable.size() != n || whiteCoeff.size() != n || dark.size_bytes() != layout->referenceBytes ||
      white.size_bytes() != layout->referenceBytes)
    return fail(SifWriteError::kInvalidImage);
  if (path.empty()) return fail(SifWriteError::kCannotCreate);

  std::unique_ptr<SifWriter> w(new SifWriter());
  w->layout_ = *layout;
  // Everything goes into the StagedFile for path; only its Commit, called from SifWriter::Commit,
  // finishes the file.
  w->file_ = StagedFile::Create(path);
  if (!w->file_) return fail(SifWriteError::kCannotCreate);
  w->buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kWriteBufferSize);

  const std::string magic = SifMagic(version);
  const auto head = EncodeSifHeaderForVersion(version, header);
  std::vector<std::uint8_t> table(n * kBandRecordSize);
  EncodeBandTable(bandTable, table);
  const auto bytesOf = [](const auto& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size_bytes());
  };
  // Sections go out in layout order (magic, header, band table, coefficients, dark, white), so the
  // next byte written lies at dataOffset and WriteData appends the cube.
  const bool ok = w->WriteRaw(bytesOf(std::span<const char>(magic))) && w->WriteRaw(head) && w->WriteRaw(table) &&
                  w->WriteRaw(bytesOf(std::span<const float>(whiteCoeff))) && w->WriteRaw(bytesOf(dark)) &&
                  w->WriteRaw(bytesOf(white));
  if (!ok) return fail(SifWriteError::kWriteFailed);  // the destructor removes the temporary file
  if (error) *error = SifWriteError::kNone;
  return w;
}

bool SifWriter::Flush() {
  // The count is cleared even when the write fails; callers record the failure.
  if (buffered_ == 0) return true;
  const bool ok = WriteFully(file_->fd(), std::span<const std::uint8_t>(buffer_.get(), buffered_));
  buffered_ = 0;
  return ok;
}

bool SifWriter::WriteRaw(std::span<const std::uint8_t> bytes) {
  // Any earlier failure, or a writer already committed, makes every later write fail.
  if (error_ != SifWriteError::kNone || !file_) return false;
  // A piece that fits in the remaining buffer is only copied and cannot fail. Otherwise the
  // buffered bytes go out first to keep file order, then the piece is written directly. E.g. with
  // 1000 bytes buffered, a 1 MiB piece overflows the buffer by 1000 bytes and takes the direct
  // path.
  if (buffered_ + bytes.size() <= kWriteBufferSize) {
    std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
    return true;
  }
  // Large pieces (a whole cube) go straight to the file rather than through the buffer.
  if (!Flush() || !WriteFully(file_->fd(), std::span<const std::uint8_t>(bytes.data(), bytes.size()))) {
    error_ = SifWriteError::kWriteFailed;
    return false;
  }
  return true;
}

bool SifWriter::WriteData(std::span<const std::uint8_t> bytes) {
  if (error_ != SifWriteError::kNone) return false;
  // dataWritten_ grows only by amounts checked here, so the subtraction never wraps. E.g. with
  // dataBytes 1000 and 900 written, a 200-byte piece marks the writer kIncomplete and writes
  // nothing.
  if (bytes.size() > layout_.dataBytes - dataWritten_) {
    error_ = SifWriteError::kIncomplete;
    return false;
  }
  if (!WriteRaw(bytes)) return false;
  dataWritten_ += bytes.size();
  return true;
}

bool SifWriter::WriteCounts(std::span<const std::uint16_t> counts) {
  // Counts go out as their host bytes; the little-endian assertion makes that the file's byte
  // order.
  return WriteData({reinterpret_cast<const std::uint8_t*>(counts.data()), counts.size_bytes()});
}

SifWriteError SifWriter::Commit() {
  if (!file_ && error_ == SifWriteError::kNone) error_ = SifWriteError::kWriteFailed;  // committed twice
  // The first recorded error wins. A cube shorter than the layout is kIncomplete; only with no
  // error is the buffer flushed and the staged file committed, and the file is released in every
  // case.
  if (error_ == SifWriteError::kNone && dataWritten_ != layout_.dataBytes) error_ = SifWriteError::kIncomplete;
  if (error_ == SifWriteError::kNone && (!Flush() || !file_->Commit())) error_ = SifWriteError::kWriteFailed;
  const SifWriteError result = error_;
  Discard();
  if (result == SifWriteError::kNone) error_ = SifWriteError::kWriteFailed;  // nothing more can be written
  return result;
}

SifWriteError WriteSif16(const std::filesystem::path& path, const SifHeader& header, const TPixelForReflect& bandTable,
                         const TReflVisDati& whiteCoeff, std::span<const std::uint16_t> dark,
                         std::span<const std::uint16_t> white, std::span<const std::uint8_t> data) {
  SifWriteError error = SifWriteError::kNone;
  auto writer = SifWriter::Begin(path, header, bandTable, whiteCoeff, dark, white, &error, kSifVersion16);
  if (!writer) return error;
  // WriteData already refuses an over-long cube; the size test separates that case from a failed
  // write. A short cube passes here and Commit reports kIncomplete. On an early return, dropping
  // the writer discards its staged file.
  if (!writer->WriteData(data))
    return data.size() > writer->DataBytesExpected() ? SifWriteError::kIncomplete : SifWriteError::kWriteFailed;
  return writer->Commit();
}

}  // namespace orv

namespace orv {

bool MemoryByteSource::ReadExactAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Testing offset first keeps bytes_.size() - offset from wrapping, so offset + out.size() is
  // never computed; an empty read exactly at the end succeeds.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  // The copy is skipped for an empty span, whose data pointer may be null.
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

}  // namespace orv
