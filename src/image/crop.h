// Cutting an image to a region: the new header, the file written for a file-backed source (the whole box read
// straight from the source file) and the new in-memory image for a source in memory (zeros outside the mask).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "image/roi_geometry.h"
#include "sif/sif_header.h"
#include "sif/spectral_image.h"

namespace orv {

inline constexpr std::string_view kCropLabRefused = "Crop function not supported on L*a*b* images.";
inline constexpr std::string_view kCutImageName = "Cut Image";
inline constexpr std::string_view kCutImageComments = "This is a part of another spectral image";
inline constexpr std::string_view kSaveCroppedTitle = "Save cropped image";
inline constexpr std::string_view kCropFilter = "Spectral Image|*sif";
inline constexpr std::string_view kCropNoMemory = "Not enough system memory!";

// The source header with the region's lines and samples, width x mm per pixel and height x mm per pixel as
// the scan's extent, and no comments.
SifHeader CroppedHeader(const SpectralImage& image, const Roi& roi);

// The chosen name with its extension changed to ".sif".
std::filesystem::path CropTargetName(const std::filesystem::path& chosen);

struct CropResult {
  std::string error;  // empty on success
  std::filesystem::path path;
  SifHeader header;
};

// Writes the region's bounding box of `image` as a version 1.6 file under CropTargetName(chosen): from a
// file-backed image every pixel of the box as stored, from an image in memory zeros outside the mask. The
// file is written under a temporary name and renamed when complete. Refused for an L*a*b* image, a region
// that does not lie on the image, and a target that is the image's own source file.
CropResult WriteCroppedImage(const SpectralImage& image, const Roi& roi, const std::filesystem::path& chosen);

// The new image of an in-memory crop: references of the region's columns, the spectra of the mask's pixels
// and zeros elsewhere, named kCutImageName with kCutImageComments. nullptr with `error` set when refused or
// when the memory cannot be had (kCropNoMemory).
std::unique_ptr<SpectralImage> CropInMemory(const SpectralImage& image, const Roi& roi, std::string* error = nullptr);

// "ROI " + (number + 1) + " on " + the source's file name.
std::string CropWindowTitle(const Roi& roi, std::string_view sourceName);

}  // namespace orv
