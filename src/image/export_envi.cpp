/*
 * Builds the ENVI export of a spectral image: a text header plus a data file named after the
 * chosen path. ExportEnvi refuses L*a*b* images, asks before replacing an existing data file and
 * guards the image's own source file. It then stages the header and writes the data by one of four
 * routes: none, a byte copy of the source, a new spectral image file, or reflectances line by
 * line. The header is published last.
 */
#include "image/export_envi.h"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "common/number_format.h"
#include "common/rounding.h"
#include "platform/file.h"
#include "sif/reflectance.h"
#include "sif/sif_file.h"
#include "sif/spectral_image.h"

namespace orv {

std::array<int, 3> EnviDefaultBands(int bands) {
  // Example: 31 bands give 31 / 6 ≈ 5.17, so n = 5 and the bands are {25, 15, 5}; 15 bands give
  // exactly 2.5, which rounds to the even 2, so {10, 6, 2}.
  const int n = static_cast<int>(RoundHalfEven(static_cast<double>(bands) / 6.0));
  // The clamp keeps each band in 1..N: 3 bands give n = round(0.5) = 0, so {1, 1, 1}; zero or
  // negative band counts also give {1, 1, 1}.
  const auto limit = [bands](int b) { return std::clamp(b, 1, std::max(bands, 1)); };
  return {limit(5 * n), limit(3 * n), limit(n)};
}

std::string EnviHeaderText(EnviKind kind, int samples, int lines, const TPixelForReflect& bandTable) {
  const bool counts = kind == EnviKind::kCounts;
  const int n = static_cast<int>(bandTable.size());
  const auto defaults = EnviDefaultBands(n);
  std::string text;
  const auto line = [&text](std::string_view s) {
    text += s;
    text += "\r\n";
  };
  line("ENVI");
  line(counts ? "description = {spectral file exported from Orvalen}"
              : "description = {reflectance file exported from Orvalen}");
  line("samples = " + std::to_string(samples));
  // The dark and white reference lines come ahead of the image in a counts file, so 100 image
  // lines are declared as 102.
  line("lines   = " + std::to_string(counts ? lines + 2 : lines));
  line("bands   = " + std::to_string(n));
  // Example: 31 bands give 288 + 496 = 784; a reflectance file holds only pixels, so its offset is
  // 0.
  line("header offset = " + std::to_string(counts ? 288 + 16 * n : 0));
  line("file type = Other");
  // Unsigned 16-bit counts are ENVI's data type 12 (type 2 is signed and would turn counts from 32768 negative).
  line(counts ? "data type = 12" : "data type = 4");
  line("interleave = bip");
  line("byte order = 0");
  line("default bands = { " + std::to_string(defaults[0]) + ", " + std::to_string(defaults[1]) + ", " +
       std::to_string(defaults[2]) + " }");
  line("wavelength = { ");
  for (int b = 0; b < n; ++b) {
    if (b > 0) text += ", ";
    text += FormatFixed(bandTable[b].wavelength, 7, 3);
  }
  text += " }";
  return text;
}

// Example: "scan.raw" gives data "scan" and header "scan.hdr"; "a.b.c" gives "a.b" and "a.b.hdr",
// because += appends to the file name itself, not as a new path element.
EnviNames EnviFileNames(const std::filesystem::path& chosen) {
  EnviNames names;
  names.data = chosen;
  names.data.replace_extension();
  names.header = names.data;
  names.header += ".hdr";
  return names;
}

std::string EnviOverwriteQuestion(const std::filesystem::path& data) {
  return "File " + data.filename().string() + " exists! Overwrite?";
}

std::string EnviOwnFileMessage(const std::filesystem::path& file) {
  return "File " + file.filename().string() + " is the image's own data file and cannot be replaced by the export";
}

namespace {

// The reflectance cube, line after line, pixel after pixel, N float32 each.
bool WriteReflectances(const SpectralImage& image, int fd) {
  const int S = image.samples();
  const int L = image.lines();
  const std::size_t n = static_cast<std::size_t>(image.bands());
  // Buffers for one line of S × n values, so memory stays one line however tall the image is;
  // ReadLine fills the counts through the byte view below.
  std::vector<std::uint16_t> counts(static_cast<std::size_t>(S) * n);
  std::vector<float> out(static_cast<std::size_t>(S) * n);
  const std::span<std::uint8_t> countBytes(reinterpret_cast<std::uint8_t*>(counts.data()), counts.size() * 2);
  // The dark and white references are indexed with the same offsets as a line (S × n values) and
  // the coefficients by band, so each reference must hold at least one full line.
  const std::uint16_t* dark = image.darkRef().data();
  const std::uint16_t* white = image.whiteRef().data();
  const float* coeff = image.whiteCoeff().data();
  for (int l = 0; l < L; ++l) {
    if (!image.ReadLine(l, countBytes)) return false;
    // The rule of ReadSpectrum, pixel by pixel (the band loop has no branch and becomes vector code).
    for (std::size_t p = 0; p < counts.size(); p += n) {
      const std::uint16_t* raw = counts.data() + p;
      const std::uint16_t* d = dark + p;
      const std::uint16_t* w = white + p;
      float* r = out.data() + p;
      for (std::size_t b = 0; b < n; ++b) r[b] = Reflectance(raw[b], d[b], w[b], coeff[b]);
    }
    if (!WriteFully(fd, {reinterpret_cast<const std::uint8_t*>(out.data()), out.size() * sizeof(float)})) return false;
  }
  return true;
}

}  // namespace

ExportResult ExportEnvi(const SpectralImage& image, const std::filesystem::path& chosen, EnviKind kind,
                        const AskYesNo& askOverwrite) {
  ExportResult result;
  if (image.isLab()) {
    result.message = kEnviLabNotSupportedText;
    return result;
  }
  const EnviNames names = EnviFileNames(chosen);
  std::error_code ec;
  // A failed existence test (reported in ec) is treated as no file, so no question is asked.
  if (std::filesystem::exists(names.data, ec)) {
    const std::string question = EnviOverwriteQuestion(names.data);
    if (!askOverwrite || !askOverwrite(question)) {
      result.declined = true;
      result.message = question;
      return result;
    }
  }
  // The file a file-backed image reads from: the raw-count export's copy of it is already there; nothing else
  // may replace it.
  bool skipData = false;
  // Only a file-backed image can collide with its own source. The header name may never be that
  // file; the data name may be, but only in a counts export, whose data would be a byte copy of
  // the source, so that copy is skipped.
  if (image.onDisk()) {
    if (IsSameFile(image.sourcePath(), names.header)) {
      result.message = EnviOwnFileMessage(names.header);
      return result;
    }
    if (IsSameFile(image.sourcePath(), names.data)) {
      if (kind != EnviKind::kCounts) {
        result.message = EnviOwnFileMessage(names.data);
        return result;
      }
      skipData = true;
    }
  }

  const auto failed = [&result](std::string message) {
    result.message = std::move(message);
    return result;
  };
  // The header is made ready first and published last, so a failure anywhere leaves both names as they were
  // (only a failing rename of the header after the data could still split them).
  auto header = StagedFile::Create(names.header);
  if (!header) return failed(CannotCreateMessage(names.header));
  const std::string text = EnviHeaderText(kind, image.samples(), image.lines(), image.bandTable());
  // The header is only finished here; it stays under its temporary name until Publish below, after
  // the data file is in place.
  if (!WriteFully(header->fd(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) ||
      !header->Finish())
    return failed(std::string(kDataNotSavedText));

  // The data name already is the source file, which holds the same bytes a copy would write.
  if (skipData) {
  } else if (kind == EnviKind::kCounts && image.onDisk()) {
    const CopyOutcome copied = CopyFileStaged(image.sourcePath(), names.data);
    if (copied == CopyOutcome::kCannotCreate) return failed(CannotCreateMessage(names.data));
    if (copied != CopyOutcome::kCopied) return failed(std::string(kDataNotSavedText));
  } else if (kind == EnviKind::kCounts) {
    SifHeader sifHeader = image.header();
    sifHeader.onDisk = 0;
    SifWriteError error = SifWriteError::kNone;
    auto writer = SifWriter::Begin(names.data, sifHeader, image.bandTable(), image.whiteCoeff(), image.darkRef(),
                                   image.whiteRef(), &error);
    if (!writer)
      return failed(error == SifWriteError::kCannotCreate ? CannotCreateMessage(names.data)
                                                          : std::string(kDataNotSavedText));
    if (!writer->WriteData(image.CubeBytes()) || writer->Commit() != SifWriteError::kNone)
      return failed(std::string(kDataNotSavedText));
  } else {
    auto data = StagedFile::Create(names.data);
    if (!data) return failed(CannotCreateMessage(names.data));
    if (!WriteReflectances(image, data->fd()) || !data->Commit()) return failed(std::string(kDataNotSavedText));
  }
  if (!header->Publish()) return failed(std::string(kDataNotSavedText));
  result.ok = true;
  result.files = {names.data, names.header};
  return result;
}

}  // namespace orv
