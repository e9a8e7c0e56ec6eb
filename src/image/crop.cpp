/*
 * Cuts an image to a region's bounding box, either into a new file or into a new in-memory image.
 * Both paths refuse L*a*b* images and regions that RoiOnImage rejects. They take the header from
 * CroppedHeader and the references from ReferenceColumns, then read the source line by line with
 * ReadLine and copy out the box's columns. WriteCroppedImage streams each line to a SifWriter and
 * ends with Commit. CropInMemory fills a zeroed block and hands it to SpectralImage::Create.
 */
#include "image/crop.h"

#include <cstring>
#include <new>
#include <vector>

#include "sif/sif_file.h"

namespace orv {

SifHeader CroppedHeader(const SpectralImage& image, const Roi& roi) {
  SifHeader h = image.header();
  h.lines = static_cast<std::uint16_t>(roi.height);
  h.samples = static_cast<std::uint16_t>(roi.width);
  // The extent shrinks with the box, keeping the source's millimetres per pixel.
  h.widthMm = static_cast<float>(roi.width) * image.mmPerSample();
  h.lengthMm = static_cast<float>(roi.height) * image.mmPerLine();
  h.SetComments("");
  return h;
}

std::filesystem::path CropTargetName(const std::filesystem::path& chosen) {
  std::filesystem::path p = chosen;
  p.replace_extension(".sif");
  return p;
}

std::string CropWindowTitle(const Roi& roi, std::string_view sourceName) {
  // Shown counting from one: number 0 reads "ROI 1 on ...".
  return "ROI " + std::to_string(static_cast<long long>(roi.number) + 1) + " on " + std::string(sourceName);
}

namespace {

bool RoiOnImage(const SpectralImage& image, const Roi& roi) {
  // The box must be finished, lie on the image, agree with its corners and have one mask byte per
  // pixel. The copying below indexes by all of these.
  return roi.finished() && roi.x0 >= 0 && roi.y0 >= 0 && roi.x1 < image.samples() && roi.y1 < image.lines() &&
         roi.width == roi.x1 - roi.x0 + 1 && roi.height == roi.y1 - roi.y0 + 1 &&
         roi.mask.size() == static_cast<std::size_t>(roi.width) * static_cast<std::size_t>(roi.height);
}

// The references of columns x0..x1.
std::vector<std::uint16_t> ReferenceColumns(std::span<const std::uint16_t> ref, const Roi& roi, int bands) {
  const std::size_t n = static_cast<std::size_t>(bands);
  // Each sample holds `bands` values: x0 2, x1 4 and 3 bands take elements 6 to 14.
  return std::vector<std::uint16_t>(ref.begin() + static_cast<std::ptrdiff_t>(roi.x0 * n),
                                    ref.begin() + static_cast<std::ptrdiff_t>((roi.x1 + 1) * n));
}

const char* WriteErrorText(SifWriteError e) {
  switch (e) {
    case SifWriteError::kCannotCreate: return "cannot be created";
    case SifWriteError::kInvalidImage: return "would not be a valid image";
    default: return "could not be written";
  }
}

}  // namespace

CropResult WriteCroppedImage(const SpectralImage& image, const Roi& roi, const std::filesystem::path& chosen) {
  CropResult result;
  if (image.isLab()) {
    result.error = kCropLabRefused;
    return result;
  }
  if (!RoiOnImage(image, roi)) {
    result.error = "The region does not lie on the image";
    return result;
  }
  result.path = CropTargetName(chosen);
  std::error_code ec;
  // Compared only when the target exists, since equivalent needs both files. Errors go to ec and
  // count as not equivalent.
  if (!image.sourcePath().empty() && std::filesystem::exists(result.path, ec) &&
      std::filesystem::equivalent(result.path, image.sourcePath(), ec)) {
    result.error = "The cropped image cannot replace its source " + result.path.string();
    return result;
  }
  result.header = CroppedHeader(image, roi);
  const int bands = image.bands();
  const auto dark = ReferenceColumns(image.darkRef(), roi, bands);
  const auto white = ReferenceColumns(image.whiteRef(), roi, bands);
  SifWriteError werr = SifWriteError::kNone;
  auto writer = SifWriter::Begin(result.path, result.header, image.bandTable(), image.whiteCoeff(), dark, white, &werr);
  if (!writer) {
    result.error = "The file " + result.path.string() + " " + WriteErrorText(werr);
    return result;
  }
  const std::size_t n = static_cast<std::size_t>(bands);
  const std::size_t boxCounts = static_cast<std::size_t>(roi.width) * n;
  std::vector<std::uint8_t> line;
  std::vector<std::uint16_t> out;
  try {
    line.resize(image.LineBytes());
    out.resize(boxCounts);
  } catch (const std::bad_alloc&) {
    result.error = kCropNoMemory;
    return result;
  }
  for (int y = roi.y0; y <= roi.y1; ++y) {
    if (!image.ReadLine(y, line)) {
      result.error = "Line " + std::to_string(y) + " could not be read from " + image.sourcePath().string();
      return result;
    }
    // The box starts x0 * bands counts, which is twice that many bytes, into the line.
    std::memcpy(out.data(), line.data() + static_cast<std::size_t>(roi.x0) * n * 2, boxCounts * 2);
    if (!image.onDisk()) {
      // In memory, only the mask's pixels are kept.
      const std::uint8_t* m = roi.mask.data() + static_cast<std::size_t>(y - roi.y0) * roi.width;
      // Only a mask byte of exactly 1 keeps a pixel. The counts of every other pixel become zero.
      for (int x = 0; x < roi.width; ++x)
        if (m[x] != 1) std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(x * n), n, std::uint16_t{0});
    }
    // A failed write ends the loop, and the outcome is then taken from Commit.
    if (!writer->WriteCounts(out)) break;
  }
  werr = writer->Commit();
  if (werr != SifWriteError::kNone) result.error = "The file " + result.path.string() + " " + WriteErrorText(werr);
  return result;
}

std::unique_ptr<SpectralImage> CropInMemory(const SpectralImage& image, const Roi& roi, std::string* error) {
  auto fail = [&](std::string_view why) -> std::unique_ptr<SpectralImage> {
    if (error) *error = why;
    return nullptr;
  };
  if (image.isLab()) return fail(kCropLabRefused);
  if (!RoiOnImage(image, roi)) return fail("The region does not lie on the image");
  const int bands = image.bands();
  const std::size_t n = static_cast<std::size_t>(bands);
  SpectralImageParts parts;
  parts.header = CroppedHeader(image, roi);
  // The cut always lives in memory, whatever the source was.
  parts.header.onDisk = 0;
  parts.header.SetName(kCutImageName);
  parts.header.SetComments(kCutImageComments);
  parts.bandTable = image.bandTable();
  parts.whiteCoeff = image.whiteCoeff();
  const std::size_t bytes = static_cast<std::size_t>(roi.width) * roi.height * n * 2;
  std::optional<ImageBlock> cube;
  try {
    parts.darkRef = ReferenceColumns(image.darkRef(), roi, bands);
    parts.whiteRef = ReferenceColumns(image.whiteRef(), roi, bands);
    cube = ImageBlock::Allocate(bytes);
  } catch (const std::bad_alloc&) {
    // A bad_alloc from the copies or from the block, like an empty block, ends as kCropNoMemory.
    cube.reset();
  }
  if (!cube) return fail(kCropNoMemory);
  // Pixels the mask leaves out keep these zeros, because the loop skips them.
  std::memset(cube->data(), 0, bytes);
  std::vector<std::uint8_t> line(image.LineBytes());
  auto* dst = reinterpret_cast<std::uint16_t*>(cube->data());
  for (int y = roi.y0; y <= roi.y1; ++y) {
    if (!image.ReadLine(y, line)) return fail("Line " + std::to_string(y) + " could not be read");
    const std::uint8_t* m = roi.mask.data() + static_cast<std::size_t>(y - roi.y0) * roi.width;
    for (int x = 0; x < roi.width; ++x) {
      if (m[x] != 1) continue;
      // Box pixel (x, y - y0) starts at count ((y - y0) * width + x) * bands. The source pixel
      // sits at byte (x0 + x) * bands * 2 of the line.
      std::memcpy(dst + (static_cast<std::size_t>(y - roi.y0) * roi.width + x) * n,
                  line.data() + static_cast<std::size_t>(roi.x0 + x) * n * 2, n * 2);
    }
  }
  parts.cube = std::move(*cube);
  OpenError e = OpenError::kNone;
  auto cut = SpectralImage::Create(std::move(parts), &e);
  // Any failure of Create is reported as lack of memory, whatever e holds.
  if (!cut) return fail(kCropNoMemory);
  return cut;
}

}  // namespace orv
