// Saving an open image as a spectral image file (.sif).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "image/export_file.h"

namespace orv {

class SpectralImage;

// The question asked when the chosen name has an extension other than ".sif" (compared exactly, case included):
// "Change extension " + extension + " to .sif?"; nullopt when nothing is asked (".sif" or no extension).
std::optional<std::string> SifExtensionQuestion(const std::filesystem::path& chosen);

// The name the file is saved under: a name with ".sif" or without extension gets ".sif"; another extension is
// replaced by ".sif" when the answer to the question was Yes (`changeExtension`) and kept as chosen on No.
std::filesystem::path SifSaveName(const std::filesystem::path& chosen, bool changeExtension);

// Writes the image under `target` (the name already decided). An image in memory is written as a version 1.6
// file; a file-backed image's data file is copied byte for byte, in blocks (nothing is copied when `target` is
// that file itself). On failure the message is kDataNotSavedText (CannotCreateMessage when the file cannot be
// created at all), and a file already under `target` stays as it was; no temporary file is left beside it.
ExportResult SaveSif(const SpectralImage& image, const std::filesystem::path& target);

}  // namespace orv
