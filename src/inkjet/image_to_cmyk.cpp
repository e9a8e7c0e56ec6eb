/*
 * Converts every pixel of a spectral or L*a*b* image to four CMYK bytes through LabToCmyk. The
 * bytes are written one strip per line into a TIFF staged by StagedTiff, which is finished and
 * published only after the last line. The checks that need no file (colour table, parameters,
 * size) run before the staged file is created, and all tags are set before any line is written.
 * Each line is read, converted and written in turn through one reused buffer, and the optional
 * preview is filled from the same per-pixel results. Counters, file name and completion text are
 * set only when everything succeeded.
 */
#include "inkjet/image_to_cmyk.h"

#include <tiffio.h>

#include <algorithm>
#include <new>

#include "common/number_format.h"
#include "image/export_file.h"
#include "image/export_tiff.h"
#include "inkjet/lab_tiff_to_cmyk.h"
#include "sif/spectral_image.h"

namespace orv {

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, and 0 or less gives 0.
int PaddedWidth(int samples) { return samples <= 0 ? 0 : ((samples + 3) / 4) * 4; }

ImageCmykResult ConvertImageToCmyk(const SpectralImage& image, const ColorimetryTables& tables,
                                   const TColorDataArray& table, const ImageCmykJob& job,
                                   ImageCmykProgress* progress) {
  ImageCmykResult result;
  const int S = image.samples();
  const int L = image.lines();
  result.width = PaddedWidth(S);
  result.height = L;
  if (table.empty()) {
    result.message = kEmptyColorTableText;
    return result;
  }
  if (const std::string bad = CheckConversionParams(job.params); !bad.empty()) {
    result.message = bad;
    return result;
  }
  // The size limits are checked before any file exists and are reported with the memory message.
  if (S < 1 || L < 1 || result.width > 65535 * 4) {
    result.message = kTiffNotEnoughMemoryText;
    return result;
  }
  const std::filesystem::path target = WithExtension(job.output, ".tif");
  if (job.preview) {
    try {
      // The preview covers the padded width; margin columns keep the default DisplayColour, since
      // no pixel writes them.
      result.preview.assign(static_cast<std::size_t>(result.width) * static_cast<std::size_t>(L), DisplayColour{});
    } catch (const std::bad_alloc&) {
      result.preview.clear();
      result.warning = kNoPreviewMemoryText;  // a warning: the conversion goes on without preview
    }
  }
  std::string createMessage;
  std::unique_ptr<StagedTiff> out = StagedTiff::Create(target, createMessage);
  // Every return below that comes before Publish skips it, so the output name is not replaced.
  if (!out) {
    result.message = createMessage;
    return result;
  }
  TIFF* t = out->handle();
  // Resolution is computed from the unpadded sample count S, while the width tag holds the padded
  // width.
  const TiffResolution res = TiffResolutionOf(S, L, image.header().widthMm, image.header().lengthMm);
  const bool tagsOk =
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(result.width)) &&
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(L)) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4) &&
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
      TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED) &&
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
      TIFFSetField(t, TIFFTAG_XRESOLUTION, res.x) && TIFFSetField(t, TIFFTAG_YRESOLUTION, res.y) &&
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<int>(res.unit)) && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
  // A refused tag is reported with the same message as the size limit.
  if (!tagsOk) {
    result.message = kTiffNotEnoughMemoryText;
    return result;
  }

  const WhiteEntry white = FindWhiteEntry(table, tables);
  // Display colours of table entries are computed on first use and cached, so TableDisplayColour
  // runs at most once per entry.
  std::vector<std::optional<DisplayColour>> entryColour(table.size());
  LabToCmyk converter(table, job.params, job.search);
  // At least one element, even for an image reporting no bands.
  std::vector<float> spectrum(static_cast<std::size_t>(std::max(image.bands(), 1)));
  // The margin pixels stay zero: no ink.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(result.width) * 4u, 0);
  std::int64_t tested = 0, outOfGamut = 0;
  for (int l = 0; l < L; ++l) {
    // Cancelling is checked only between lines; lines already written stay in the staged file,
    // which is never published.
    if (progress && progress->IsCancelled()) {
      result.cancelled = true;
      return result;  // the counters stay 0 and nothing is kept
    }
    for (int s = 0; s < S; ++s) {
      ColourSample c;
      bool read = false;
      if (image.isLab()) {
        LabTriple lab;
        read = image.ReadLab(s, l, lab);
        if (read) c = GetLabValueLab(lab, false, tables);
      } else {
        bool overRange = false;
        read = image.ReadSpectrum(s, l, spectrum, overRange);
        if (read) c = GetLabValueS(spectrum, image.bandTable(), false, tables);
      }
      if (!read) {
        result.message = FormatWithInts("Line %d of the image cannot be read", {l});
        return result;
      }
      const double pL = c.L, pa = c.a, pb = c.b;
      const PixelResult r = converter.Convert(pL, pa, pb);
      // Pixel s takes bytes 4s .. 4s+3 of the line. Bytes past 4·S are never written, so the
      // margin stays zero on every line of the reused buffer.
      std::copy(r.bytes.begin(), r.bytes.end(), line.begin() + 4 * static_cast<std::ptrdiff_t>(s));
      tested += r.tested ? 1 : 0;
      outOfGamut += r.outOfGamut ? 1 : 0;
      if (!result.preview.empty()) {
        DisplayColour colour;
        // Preview colour precedence: out-of-gamut red when the gamut preview is on, paper white
        // only when it is off, otherwise the nearest table entry. The converter is asked for that
        // entry when the pixel result's nearest is negative.
        if (job.gamutPreview && r.outOfGamut) {
          colour = kOutOfGamutColour;
        } else if (!job.gamutPreview && r.paper) {
          colour = white.colour;
        } else {
          const std::int32_t n = r.nearest >= 0 ? r.nearest : converter.Nearest(pL, pa, pb);
          auto& cached = entryColour[static_cast<std::size_t>(n)];
          if (!cached) {
            const TColorData& e = table[static_cast<std::size_t>(n)];
            cached = TableDisplayColour(e.L, e.a, e.b, tables);
          }
          colour = *cached;
        }
        result.preview[static_cast<std::size_t>(l) * static_cast<std::size_t>(result.width) +
                       static_cast<std::size_t>(s)] = colour;
      }
    }
    // A failed line is a failed conversion: the partial file is not kept.
    if (TIFFWriteEncodedStrip(t, static_cast<std::uint32_t>(l), line.data(), static_cast<tmsize_t>(line.size())) < 0) {
      result.message = FormatWithInts("Error writing line %d of ", {l}) + target.filename().string();
      return result;
    }
    // Progress for line l is reported only after its strip is written.
    if (progress) progress->OnLine(l);
  }
  // Publish runs only if Finish succeeded; either one failing gives the same message.
  if (!out->Finish() || !out->Publish()) {
    result.message = "Error writing " + target.filename().string();
    return result;
  }
  result.ok = true;
  result.file = target;
  result.tested = tested;
  result.outOfGamut = outOfGamut;
  result.completion = ImageCompletionText(tested, outOfGamut);
  return result;
}

}  // namespace orv
