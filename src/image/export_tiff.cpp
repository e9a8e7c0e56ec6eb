/*
 * Writes colour TIFFs through libtiff into a staged file that is renamed over the target only when
 * complete. StagedTiff pairs the staged file with a libtiff handle on a duplicate of its
 * descriptor and keeps libtiff's first error. WriteColourTiff sets the tags and pulls one row at a
 * time from a row source. WriteLabTiff adapts L*a*b* lines to it through LabTiffPixel, and
 * ExportTiff builds both kinds of source from the image's pixels.
 */
#include "image/export_tiff.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <vector>

#include "colour/colorimetry.h"
#include "common/number_format.h"
#include "common/rounding.h"
#include "sif/spectral_image.h"

namespace orv {

TiffResolution TiffResolutionOf(int samples, int lines, float widthMm, float lengthMm) {
  TiffResolution r;
  if (!(widthMm > 0.0f) || !std::isfinite(widthMm)) return r;
  if (!(lengthMm > 0.0f) || !std::isfinite(lengthMm)) lengthMm = widthMm;
  // Example: 1000 samples over 254 mm give 1000 × 25.4 / 254 = 100 pixels per inch.
  const double x = static_cast<double>(samples) * 25.4 / static_cast<double>(widthMm);
  const double y = static_cast<double>(lines) * 25.4 / static_cast<double>(lengthMm);
  // A resolution that is not a finite positive number (an extent so small the quotient overflows) is stored
  // as no unit rather than as a value no reader can use.
  if (!std::isfinite(x) || !std::isfinite(y) || !(x > 0.0) || !(y > 0.0) || x > 4.0e9 || y > 4.0e9) return r;
  r.x = x;
  r.y = y;
  r.unit = 2;
  return r;
}

namespace {

std::uint8_t SignedByte(float v) {
  if (!(v == v)) v = 0.0f;
  const double c = std::clamp(static_cast<double>(v), -128.0, 127.0);
  const std::int64_t k = RoundHalfEven(c);
  // Cast through int8 so negatives keep their two's complement bytes: −1 becomes 255 and −128
  // becomes 128; 2.5 rounds to 2.
  return static_cast<std::uint8_t>(static_cast<std::int8_t>(k));
}

}  // namespace

std::array<std::uint8_t, 3> LabTiffPixel(const LabTriple& lab) {
  float L = lab.L;
  if (!(L == L)) L = 0.0f;
  L = std::min(L, 100.0f);
  // Clamped before rounding: a hugely negative L* would not fit the integer the rounding gives.
  const float scaled = std::clamp(L / 100.0f * 255.0f, 0.0f, 255.0f);
  // Example: L* = 50 gives 127.5, which rounds to the even 128; L* = 100 gives 255; an infinite L*
  // is cut to 100 first.
  const std::int64_t l = RoundHalfEven(scaled);
  return {static_cast<std::uint8_t>(l), SignedByte(lab.a), SignedByte(lab.b)};
}

// Returns the index k, or −1 when no band lies above 419 nm; ExportTiff's copy loop then runs zero
// times, as it does for k = 0.
int FirstBandAbove419(std::span<const float> wavelengths) {
  for (std::size_t i = 0; i < wavelengths.size(); ++i)
    if (wavelengths[i] > 419.0f) return static_cast<int>(i);
  return -1;
}

namespace {

// libtiff's messages for this file are kept instead of going to the process's error stream.
int KeepTiffMessage(TIFF*, void* userData, const char* module, const char* fmt, va_list ap) {
  auto* text = static_cast<std::string*>(userData);
  // Only the first message is kept and later ones are dropped; the fixed buffer cuts a message to
  // 511 characters.
  if (text->empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    *text = std::string(module ? module : "") + ": " + buffer;
  }
  // Nonzero tells libtiff the message was handled, so it is not passed on to the global handlers.
  return 1;
}
int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::unique_ptr<StagedTiff> StagedTiff::Create(const std::filesystem::path& target, std::string& message) {
  auto staged = StagedFile::Create(target);
  if (!staged) {
    message = CannotCreateMessage(target);
    return nullptr;
  }
  // The constructor is private, hence new; the string lives on the heap, so the pointer handed to
  // libtiff stays valid for the object's lifetime.
  std::unique_ptr<StagedTiff> out(new StagedTiff(std::move(*staged)));
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffMessage, out->libtiffText_.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreTiffWarning, nullptr);
  // libtiff closes the descriptor it is given; the staged file keeps its own to flush and close.
  const int fd = ::dup(out->staged_.fd());
  if (fd < 0) {
    message = CannotCreateMessage(target);
    return nullptr;
  }
  out->tif_ = TIFFFdOpenExt(fd, out->staged_.tempPath().c_str(), "w", options.get());
  if (out->tif_ == nullptr) {
    ::close(fd);
    message = CannotCreateMessage(target);
    return nullptr;
  }
  return out;
}

StagedTiff::~StagedTiff() {
  if (tif_ != nullptr) TIFFClose(tif_);
}

bool StagedTiff::Finish() {
  if (tif_ == nullptr) return false;
  // The last strip and the directory; a failure here is a failed write like any scanline.
  const bool flushed = TIFFFlush(tif_) != 0;
  // TIFFClose runs even when the flush failed, and tif_ is cleared so the destructor does not
  // close it again and a second Finish returns false.
  TIFFClose(tif_);
  tif_ = nullptr;
  return flushed && staged_.Finish();
}

TIFF* OpenTiffForReading(const std::filesystem::path& path, std::string& libtiffText) {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffMessage, &libtiffText);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreTiffWarning, nullptr);
  return TIFFOpenExt(path.c_str(), "r", options.get());
}

ExportResult WriteColourTiff(const std::filesystem::path& target, TiffPhotometric photometric, int samples, int lines,
                             const TiffResolution& resolution, const TiffRowSource& source,
                             const TiffLineDone& lineDone) {
  ExportResult result;
  // Sizes outside 1..65535 are refused before any file is made, with the out-of-memory text.
  if (samples < 1 || lines < 1 || samples > 65535 || lines > 65535) {
    result.message = kTiffNotEnoughMemoryText;
    return result;
  }
  std::unique_ptr<StagedTiff> staged = StagedTiff::Create(target, result.message);
  if (!staged) return result;
  TIFF* t = staged->handle();
  const bool lab = photometric == TiffPhotometric::kLab;
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(samples)) &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(lines)) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_XRESOLUTION, resolution.x) && TIFFSetField(t, TIFFTAG_YRESOLUTION, resolution.y) &&
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<int>(resolution.unit)) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, lab ? PHOTOMETRIC_CIELAB : PHOTOMETRIC_RGB) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  if (ok) {
    // L*a*b* files get one row per strip; RGB takes libtiff's default strip height for a row of 3
    // S bytes.
    const std::uint32_t rows = lab ? 1u : TIFFDefaultStripSize(t, static_cast<std::uint32_t>(3 * samples));
    ok = TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows) != 0;
  }
  if (!ok) {
    result.message = kTiffNotEnoughMemoryText;
    return result;
  }
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(samples);
  const auto scanline = static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(t), 0));
  // The buffer is at least libtiff's scanline size, which TIFFWriteScanline reads whole, while the
  // source sees only the 3 S bytes of the row.
  std::vector<std::uint8_t> row(std::max(rowBytes, scanline));
  for (int l = 0; l < lines; ++l) {
    std::string why;
    if (!source(l, std::span<std::uint8_t>(row.data(), rowBytes), why)) {
      result.message = why;
      return result;
    }
    if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(l), 0) < 0) {
      result.message = kTiffNotEnoughMemoryText;
      return result;
    }
    if (lineDone) lineDone(l);
  }
  // Publish runs only after Finish succeeded; a failure in either gets the same message as a
  // failed scanline.
  if (!staged->Finish() || !staged->Publish()) {
    result.message = kTiffNotEnoughMemoryText;
    return result;
  }
  result.ok = true;
  result.files.push_back(target);
  return result;
}

ExportResult WriteLabTiff(const std::filesystem::path& target, int samples, int lines, const TiffResolution& resolution,
                          const LabLineSource& source, const TiffLineDone& lineDone) {
  // Clamped, so a negative width gives an empty buffer and a huge one at most 65535 pixels;
  // WriteColourTiff refuses such widths before asking for any line.
  std::vector<LabTriple> pixels(static_cast<std::size_t>(std::clamp(samples, 0, 65535)));
  const TiffRowSource rows = [&](int line, std::span<std::uint8_t> row, std::string& why) {
    // The source fills the shared pixel buffer for this line, then each pixel s becomes three
    // bytes starting at 3 s.
    if (!source(line, pixels, why)) return false;
    for (std::size_t s = 0; s < pixels.size(); ++s) {
      const auto bytes = LabTiffPixel(pixels[s]);
      row[3 * s] = bytes[0];
      row[3 * s + 1] = bytes[1];
      row[3 * s + 2] = bytes[2];
    }
    return true;
  };
  return WriteColourTiff(target, TiffPhotometric::kLab, samples, lines, resolution, rows, lineDone);
}

namespace {

std::string LineNotReadMessage(int line) {
  return FormatWithInts("Line %d of the image cannot be read", {line});
}

}  // namespace

ExportResult ExportTiff(const SpectralImage& image, const ColorimetryTables& tables, const std::filesystem::path& target,
                        TiffExportKind kind) {
  const int S = image.samples();
  const int L = image.lines();
  const int N = image.bands();
  const TiffResolution resolution = TiffResolutionOf(S, L, image.header().widthMm, image.header().lengthMm);
  const bool rgb = kind == TiffExportKind::kRgb;

  // Colour of pixel (s, l), by the same conversions as the window's readout.
  std::vector<float> spectrum(static_cast<std::size_t>(std::max(N, 1)));
  int correctFrom = -1;
  // An L*a*b* image has no spectra, so no correction index is computed and correctFrom stays −1.
  if (kind == TiffExportKind::kLabBCorrect && !image.isLab()) {
    std::vector<float> wavelengths;
    for (const BandRecord& b : image.bandTable()) wavelengths.push_back(b.wavelength);
    correctFrom = FirstBandAbove419(wavelengths);
  }
  const auto colourOf = [&](int s, int l, ColourSample& sample) {
    if (image.isLab()) {
      LabTriple lab;
      if (!image.ReadLab(s, l, lab)) return false;
      sample = GetLabValueLab(lab, rgb, tables);
      return true;
    }
    bool overRange = false;
    if (!image.ReadSpectrum(s, l, spectrum, overRange)) return false;
    // Example: correctFrom = 3 gives bands 0, 1 and 2 the reflectance of band 3; −1 or 0 changes
    // nothing.
    for (int b = 0; b < correctFrom; ++b) spectrum[b] = spectrum[correctFrom];
    sample = GetLabValueS(spectrum, image.bandTable(), rgb, tables);
    return true;
  };

  // RGB writes the display colour bytes directly; kLab and kLabBCorrect both go through the L*a*b*
  // encoder with the sample's L*, a* and b*.
  if (rgb) {
    const TiffRowSource rows = [&](int l, std::span<std::uint8_t> row, std::string& why) {
      for (int s = 0; s < S; ++s) {
        ColourSample sample;
        if (!colourOf(s, l, sample)) {
          why = LineNotReadMessage(l);
          return false;
        }
        row[3 * s] = sample.colour.red;
        row[3 * s + 1] = sample.colour.green;
        row[3 * s + 2] = sample.colour.blue;
      }
      return true;
    };
    return WriteColourTiff(target, TiffPhotometric::kRgb, S, L, resolution, rows);
  }
  const LabLineSource labLines = [&](int l, std::span<LabTriple> pixels, std::string& why) {
    for (int s = 0; s < S; ++s) {
      ColourSample sample;
      if (!colourOf(s, l, sample)) {
        why = LineNotReadMessage(l);
        return false;
      }
      pixels[s] = LabTriple{sample.L, sample.a, sample.b};
    }
    return true;
  };
  return WriteLabTiff(target, S, L, resolution, labLines);
}

}  // namespace orv
