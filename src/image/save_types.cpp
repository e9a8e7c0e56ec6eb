/*
 * Builds the save dialog's type list in a fixed order, so a type's position gives its format: four
 * common types first, then the two ENVI types on any system but Tarvik, or on Tarvik the b-correct
 * type only when hack400 is set.
 */
#include "image/save_types.h"

namespace orv {

std::vector<SaveFileType> SaveFileTypes(SystemType type, bool hack400) {
  std::vector<SaveFileType> types{{"Spectral Image", "*.sif", SaveFormat::kSif},
                                  {"Bitmap File", "*.bmp", SaveFormat::kBitmap},
                                  {"Tif RGB File", "*.tif", SaveFormat::kTifRgb},
                                  {"Tif Lab File", "*.tif", SaveFormat::kTifLab}};
  if (type != SystemType::Tarvik) {
    types.push_back({"ENVI Spectral Image", "*.hdr", SaveFormat::kEnvi});
    types.push_back({"ENVI Reflectance", "*.hdr", SaveFormat::kEnviReflectance});
  } else if (hack400) {
    types.push_back({"Tif Lab b-correct", "*.tif", SaveFormat::kTifLabBCorrect});
  }
  return types;
}

}  // namespace orv
