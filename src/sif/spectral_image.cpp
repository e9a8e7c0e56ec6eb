/*
 * Opens, builds and reads spectral images. Open checks the file with ReadSifHeader and sizes the
 * reference vectors and, for an in-memory image, the cube block. It fills them with ReadSifData
 * and hands the parts to Create. Create checks the parts against a version 1.6 layout and moves
 * them into a SpectralImage. ReadSpectrum, ReadLab and ReadLine then address a pixel either in the
 * cube or, for a file-backed image, by a positioned read at dataOffset_ in the kept file. Each
 * failure is reported as an OpenError together with a SIF result code.
 */
#include "sif/spectral_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/le_io.h"
#include "common/safe_size.h"

namespace orv {

namespace {
// Display-band thresholds: each channel takes the first band whose wavelength lies strictly above
// its limit.
constexpr float kBlueAboveNm = 430.0f;
constexpr float kGreenAboveNm = 550.0f;
constexpr float kRedAboveNm = 660.0f;
// Used only when no band lies in the visible range; each index is clamped to the last band of a
// shorter table.
constexpr std::array<std::uint16_t, 3> kFixedDisplayBands{8, 16, 24};
}  // namespace

// kNone gives an empty string; the return after the switch covers a value outside the enumeration.
std::string OpenErrorMessage(OpenError error, std::string_view fileName) {
  switch (error) {
    case OpenError::kNone:
      return {};
    case OpenError::kNotSpectralImage:
      return std::string(fileName) + std::string(kNotSpectralImageSuffix);
    case OpenError::kOutOfMemory:
      return std::string(kNotEnoughMemoryText);
    case OpenError::kDataNotRead:
      return std::string(kDataNotReadText);
  }
  return {};
}

// The bytes stay uninitialised because the reader overwrites them. bad_alloc becomes nullopt, so a
// huge cube is reported as out of memory instead of throwing, and size_ is set only once the block
// exists.
std::optional<ImageBlock> ImageBlock::Allocate(std::size_t bytes) {
  ImageBlock block;
  try {
    block.bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  block.size_ = bytes;
  return block;
}

// Example: a table of 33 bands from 400 to 720 nm in 10 nm steps gives 440 nm (index 4), 560 nm
// (index 16) and 670 nm (index 27). Since i is never reset, the three indices never decrease. An
// empty table gives {0, 0, 0}.
std::array<std::uint16_t, 3> ChooseDisplayBands(const TPixelForReflect& table) {
  if (table.empty()) return {0, 0, 0};
  const std::size_t last = table.size() - 1;
  const auto clampToTable = [last](std::uint16_t b) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(b, last));
  };
  if (table.front().wavelength > kRedAboveNm || table.back().wavelength < kBlueAboveNm) {
    // A table wholly outside the visible range: fixed bands spread over the first 25, as far as there are any.
    return {clampToTable(kFixedDisplayBands[0]), clampToTable(kFixedDisplayBands[1]),
            clampToTable(kFixedDisplayBands[2])};
  }
  std::array<std::uint16_t, 3> out{};
  std::size_t i = 0;
  const float limits[3] = {kBlueAboveNm, kGreenAboveNm, kRedAboveNm};
  for (int c = 0; c < 3; ++c) {
    while (i < last && !(table[i].wavelength > limits[c])) ++i;
    out[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(i);
  }
  return out;
}

// Example: 640 samples and 121 bands give referenceBytes = 640 * 121 * 2 = 154880. For 500 lines
// of counts, cubeBytes = 77,440,000. A file-backed image reserves only one line of counts, which
// equals referenceBytes. A nullopt from either product gives nullopt.
std::optional<OpenBlockSizes> ComputeOpenBlockSizes(const SifHeader& h) {
  const std::int64_t n = h.bands, s = h.samples, l = h.lines;
  const auto referenceBytes = CheckedProduct32({s, n, 2});
  std::optional<std::int32_t> cubeBytes;
  if (h.onDisk != 0)
    cubeBytes = referenceBytes;
  else if (h.dataType == SifHeader::kDataLab)
    cubeBytes = CheckedProduct32({l, s, static_cast<std::int64_t>(kLabPixelBytes)});
  else
    cubeBytes = CheckedProduct32({l, s, n, 2});
  if (!referenceBytes || !cubeBytes) return std::nullopt;
  return OpenBlockSizes{*referenceBytes, *cubeBytes};
}

SpectralImage::OpenResult SpectralImage::Open(const std::filesystem::path& path) {
  OpenResult result;
  // Records the error and the SIF code, drops any image already built and moves the result out.
  auto fail = [&result](OpenError error, int code) {
    result.error = error;
    result.sifCode = code;
    result.image.reset();
    return std::move(result);
  };

  auto file = ReadOnlyFile::Open(path);
  // A file that cannot be opened is shown like a file that is not a spectral image.
  if (!file) return fail(OpenError::kNotSpectralImage, kSifCannotOpen);
  const FileByteSource source(*file);

  SifHeader header;
  SifLayout layout;
  const int version = ReadSifHeader(source, header, &layout);
  // The negative code from ReadSifHeader is passed on unchanged as sifCode.
  if (version < 0) return fail(OpenError::kNotSpectralImage, version);
  // The oldest versions have a header the workstation can show, but no data it can read.
  if (version == kSifVersion10 || version == kSifVersion12) return fail(OpenError::kDataNotRead, kSifCannotOpen);

  // A file-backed image needs only the references and one line.
  const auto sizes = ComputeOpenBlockSizes(header);
  // A size that cannot be computed is reported as out of memory.
  if (!sizes) return fail(OpenError::kOutOfMemory, version);
  // Half the byte count gives S*N u16 values, the exact size ReadSifData requires for dark and
  // white.
  const std::size_t referenceValues = static_cast<std::size_t>(sizes->referenceBytes) / 2;

  SpectralImageParts parts;
  try {
    parts.darkRef.resize(referenceValues);
    parts.whiteRef.resize(referenceValues);
  } catch (const std::bad_alloc&) {
    return fail(OpenError::kOutOfMemory, version);
  }
  // A file-backed image leaves the cube empty, and the empty span is what ReadSifData expects for
  // an onDisk header.
  if (header.onDisk == 0) {
    auto cube = ImageBlock::Allocate(static_cast<std::size_t>(sizes->cubeBytes));
    if (!cube) return fail(OpenError::kOutOfMemory, version);
    parts.cube = std::move(*cube);
  }

  // ReadSifData fills parts.header itself from the same source and rejects buffers whose sizes do
  // not match it.
  const int rc = ReadSifData(source, parts.header, parts.bandTable, parts.cube.span(), parts.darkRef, parts.whiteRef,
                             parts.whiteCoeff);
  if (rc != 0) return fail(OpenError::kDataNotRead, rc);

  parts.sourcePath = path;
  // The file that is already open is kept for a file-backed image, so Create need not open the
  // path again.
  if (parts.header.onDisk != 0) parts.sourceFile = std::move(*file);
  OpenError error = OpenError::kNone;
  result.image = Create(std::move(parts), &error);
  // The OpenError set by Create is passed on, with the version as sifCode.
  if (!result.image) return fail(error, version);
  result.sifCode = version;
  return result;
}

std::unique_ptr<SpectralImage> SpectralImage::Create(SpectralImageParts parts, OpenError* error) {
  auto fail = [error](OpenError e) -> std::unique_ptr<SpectralImage> {
    if (error) *error = e;
    return nullptr;
  };
  const SifHeader& h = parts.header;
  // The parts must describe one consistent image before any pixel can be addressed through them.
  const auto layout = ComputeSifLayout(kSifVersion16, h);
  if (!layout) return fail(OpenError::kDataNotRead);
  const std::size_t n = static_cast<std::size_t>(h.bands);
  const std::size_t sn = static_cast<std::size_t>(h.samples) * n;
  // Every per-band and per-sample vector must match the header exactly, because the pixel reads
  // index them without checks.
  if (parts.bandTable.size() != n || parts.whiteCoeff.size() != n || parts.darkRef.size() != sn ||
      parts.whiteRef.size() != sn)
    return fail(OpenError::kDataNotRead);

  std::unique_ptr<SpectralImage> image;
  try {
    image.reset(new SpectralImage());
  } catch (const std::bad_alloc&) {
    return fail(OpenError::kDataNotRead);
  }
  SpectralImage& im = *image;

  // 1. Header copy and geometry.
  im.header_ = h;
  im.samples_ = h.samples;
  im.lines_ = h.lines;
  im.bands_ = h.bands;
  im.dataType_ = h.dataType;
  im.onDisk_ = h.onDisk != 0;
  // A length of zero or less falls back to the width. For example, widthMm 64 over 640 samples
  // gives 0.1 mm per sample; the layout check keeps samples and lines nonzero.
  if (im.header_.lengthMm <= 0.0f) im.header_.lengthMm = im.header_.widthMm;
  im.mmPerSample_ = im.header_.widthMm / static_cast<float>(im.samples_);
  im.mmPerLine_ = im.header_.lengthMm / static_cast<float>(im.lines_);

  // 2. Where the pixels lie in a version 1.6 file of this image.
  im.dataOffset_ = static_cast<std::int32_t>(layout->dataOffset);
  // This is S*N*2 bytes for counts and S*12 bytes for L*a*b*; 640 samples and 121 bands give
  // 154880.
  im.lineBytes_ = static_cast<std::size_t>(layout->dataBytes / h.lines);

  // 3. The pixels: the source file for a file-backed image, else the cube block.
  if (im.onDisk_) {
    // The open file from Open is reused; otherwise sourcePath is opened again.
    if (parts.sourceFile && parts.sourceFile->IsOpen())
      im.file_ = std::move(parts.sourceFile);
    else
      im.file_ = ReadOnlyFile::Open(parts.sourcePath);
    if (!im.file_) return fail(OpenError::kDataNotRead);
    const auto size = im.file_->Size();
    // The file must be at least as long as a complete version 1.6 file of this image, so every
    // later line or pixel read lies inside it.
    if (!size || *size < layout->fileBytes) return fail(OpenError::kDataNotRead);
  } else {
    // An in-memory cube must be exactly the layout's dataBytes.
    if (parts.cube.size() != layout->dataBytes || parts.cube.data() == nullptr) return fail(OpenError::kDataNotRead);
    im.cube_ = std::move(parts.cube);
  }
  im.sourcePath_ = std::move(parts.sourcePath);

  // 4. and 5. References, coefficients and band table; no band is selected in a newly opened image.
  im.darkRef_ = std::move(parts.darkRef);
  im.whiteRef_ = std::move(parts.whiteRef);
  im.whiteCoeff_ = std::move(parts.whiteCoeff);
  im.bandTable_ = std::move(parts.bandTable);
  for (auto& band : im.bandTable_) band.selected = false;

  // 6. Quick display bands.
  im.displayBands_ = ChooseDisplayBands(im.bandTable_);
  if (error) *error = OpenError::kNone;
  return image;
}

// Rejects a coefficient vector whose length differs from the band count, keeping ReadSpectrum's
// indexing in range.
bool SpectralImage::SetWhiteCoeff(const TReflVisDati& coeff) {
  if (coeff.size() != static_cast<std::size_t>(bands_)) return false;
  whiteCoeff_ = coeff;
  return true;
}

bool SpectralImage::SetBandSelected(int band, bool selected) {
  if (band < 0 || band >= bands_) return false;
  bandTable_[static_cast<std::size_t>(band)].selected = selected;
  return true;
}

// Returns nullptr for a file-backed image or for L*a*b* data.
const std::uint16_t* SpectralImage::CountsInMemory() const {
  if (onDisk_ || dataType_ != SifHeader::kDataCounts) return nullptr;
  return reinterpret_cast<const std::uint16_t*>(cube_.data());
}

const LabTriple* SpectralImage::LabInMemory() const {
  if (onDisk_ || dataType_ != SifHeader::kDataLab) return nullptr;
  return reinterpret_cast<const LabTriple*>(cube_.data());
}

// Only a file-backed image can switch. The new file must hold dataOffset_ + lines * lineBytes_
// bytes, the same least size Create required. On failure the current file and path stay.
bool SpectralImage::SwitchSourceFile(const std::filesystem::path& path) {
  if (!onDisk_) return false;
  auto file = ReadOnlyFile::Open(path);
  if (!file) return false;
  const auto size = file->Size();
  const std::uint64_t needed =
      static_cast<std::uint64_t>(dataOffset_) + static_cast<std::uint64_t>(lines_) * static_cast<std::uint64_t>(lineBytes_);
  if (!size || *size < needed) return false;
  file_ = std::move(file);
  sourcePath_ = path;
  return true;
}

// Needs counts data and a pixel in range, and reflectance must hold at least N values. Each rawOut
// span may be empty, meaning skipped, or must hold at least N values.
bool SpectralImage::ReadSpectrum(int s, int l, std::span<float> reflectance, bool& overRange, RawCounts* rawOut) const {
  if (dataType_ != SifHeader::kDataCounts || s < 0 || s >= samples_ || l < 0 || l >= lines_) return false;
  const std::size_t n = static_cast<std::size_t>(bands_);
  if (reflectance.size() < n) return false;
  if (rawOut &&
      ((!rawOut->raw.empty() && rawOut->raw.size() < n) || (!rawOut->dark.empty() && rawOut->dark.size() < n) ||
       (!rawOut->white.empty() && rawOut->white.size() < n)))
    return false;

  const std::size_t pixel =
      static_cast<std::size_t>(l) * static_cast<std::size_t>(samples_) + static_cast<std::size_t>(s);
  // A file-backed pixel is read into a buffer of this call: threads reading the same image share no buffer and
  // no file position. A read that does not deliver the whole spectrum fails rather than reusing old counts.
  std::array<std::uint16_t, kMaxBands> buffer;
  const std::uint16_t* raw;
  if (onDisk_) {
    // Example: N = 121 and pixel 1283 put the spectrum at dataOffset_ + 2 * 121 * 1283 =
    // dataOffset_ + 310486.
    const std::uint64_t offset = static_cast<std::uint64_t>(dataOffset_) + 2 * n * pixel;
    if (!file_->ReadExactAt(offset, {reinterpret_cast<std::uint8_t*>(buffer.data()), 2 * n})) return false;
    raw = buffer.data();
  } else {
    raw = reinterpret_cast<const std::uint16_t*>(cube_.data()) + pixel * n;
  }
  // The references hold one spectrum per sample, shared by every line.
  const std::uint16_t* dark = darkRef_.data() + static_cast<std::size_t>(s) * n;
  const std::uint16_t* white = whiteRef_.data() + static_cast<std::size_t>(s) * n;
  const float* coeff = whiteCoeff_.data();
  const float limit = ReflectanceLimit();
  float* out = reflectance.data();
  // Blocks of eight bands with a fixed count, so the compiler turns them into vector code; then the rest.
  int over = 0;
  std::size_t b = 0;
  for (; b + 8 <= n; b += 8) {
    for (std::size_t k = b; k < b + 8; ++k) {
      const float r = Reflectance(raw[k], dark[k], white[k], coeff[k]);
      out[k] = r;
      over |= r > limit;
    }
  }
  for (; b < n; ++b) {
    const float r = Reflectance(raw[b], dark[b], white[b], coeff[b]);
    out[b] = r;
    over |= r > limit;
  }
  // overRange is only ever set, never cleared, so the caller must reset it; it can also gather
  // over-range results from several calls.
  if (over != 0) overRange = true;
  if (rawOut) {
    if (!rawOut->raw.empty()) std::copy_n(raw, n, rawOut->raw.begin());
    if (!rawOut->dark.empty()) std::copy_n(dark, n, rawOut->dark.begin());
    if (!rawOut->white.empty()) std::copy_n(white, n, rawOut->white.begin());
  }
  return true;
}

// An in-memory pixel is read straight from the LabTriple array. A file-backed pixel is decoded
// from three little-endian floats at dataOffset_ + 12 * pixel.
bool SpectralImage::ReadLab(int s, int l, LabTriple& out) const {
  if (dataType_ != SifHeader::kDataLab || s < 0 || s >= samples_ || l < 0 || l >= lines_) return false;
  const std::size_t pixel =
      static_cast<std::size_t>(l) * static_cast<std::size_t>(samples_) + static_cast<std::size_t>(s);
  if (!onDisk_) {
    out = reinterpret_cast<const LabTriple*>(cube_.data())[pixel];
    return true;
  }
  std::array<std::uint8_t, kLabPixelBytes> bytes;
  if (!file_->ReadExactAt(static_cast<std::uint64_t>(dataOffset_) + kLabPixelBytes * pixel, bytes)) return false;
  out.L = GetLE<float>(bytes, 0);
  out.a = GetLE<float>(bytes, 4);
  out.b = GetLE<float>(bytes, 8);
  return true;
}

// out may be longer than a line; only its first lineBytes_ bytes are written. The offset counts
// from dataOffset_ in the file or from the start of the cube.
bool SpectralImage::ReadLine(int l, std::span<std::uint8_t> out) const {
  if (l < 0 || l >= lines_ || out.size() < lineBytes_) return false;
  const std::uint64_t offset = static_cast<std::uint64_t>(l) * lineBytes_;
  if (onDisk_) return file_->ReadExactAt(static_cast<std::uint64_t>(dataOffset_) + offset, out.first(lineBytes_));
  std::memcpy(out.data(), cube_.data() + offset, lineBytes_);
  return true;
}

}  // namespace orv
