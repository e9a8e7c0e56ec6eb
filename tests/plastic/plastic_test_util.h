// Helpers of the plastic classification tests: a scratch program folder holding the engines (linked from the
// build's bin/) and calibrations, and small images.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plastic/plastic_sample.h"
#include "plastic/prediction_engine.h"
#include "sif/spectral_image.h"

namespace orv::test {

// A fresh folder under the system's temporary directory, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalen-plastic-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& BinDir() {
  static const std::filesystem::path bin(ORVALEN_BIN_DIR);
  return bin;
}

// Links `source` into `folder` under `name` (the name the program looks for).
inline void LinkInto(const std::filesystem::path& folder, const std::filesystem::path& source, std::string_view name) {
  std::error_code ec;
  std::filesystem::remove(folder / name, ec);
  std::filesystem::create_symlink(source, folder / name);
}

// The project's five engine libraries linked into `folder`.
inline void LinkEngines(const std::filesystem::path& folder, bool withAuxiliary = true) {
  for (const EngineChoice& c : kEngineChoices) LinkInto(folder, BinDir() / c.library, c.library);
  if (withAuxiliary) {
    LinkInto(folder, BinDir() / kAuxiliaryLibrary2, kAuxiliaryLibrary2);
    LinkInto(folder, BinDir() / kAuxiliaryLibrary3, kAuxiliaryLibrary3);
  }
}

// The installation's automatic calibrations (trained on bin/plastics.sif by the build) copied into `folder`.
inline void CopyCalibrations(const std::filesystem::path& folder) {
  for (const EngineChoice& c : kEngineChoices)
    std::filesystem::copy_file(BinDir() / c.calibration, folder / c.calibration,
                               std::filesystem::copy_options::overwrite_existing);
}

inline std::unique_ptr<SpectralImage> OpenOrNull(const std::filesystem::path& path) {
  return SpectralImage::Open(path).image;
}

}  // namespace orv::test
