// The file types of the image window's save dialog, which depend on the system: the position of the chosen type
// decides the format.
#pragma once

#include <string>
#include <vector>

#include "shell/system_config.h"

namespace orv {

enum class SaveFormat { kSif, kBitmap, kTifRgb, kTifLab, kTifLabBCorrect, kEnvi, kEnviReflectance };

struct SaveFileType {
  std::string name;     // "Spectral Image"
  std::string pattern;  // "*.sif"
  SaveFormat format;
};

// Spectral Image, Bitmap File, Tif RGB File, Tif Lab File, then ENVI Spectral Image and ENVI Reflectance; on a
// "tarvik" system no ENVI types, and Tif Lab b-correct fifth when `hack400` is on.
std::vector<SaveFileType> SaveFileTypes(SystemType type, bool hack400);

}  // namespace orv
