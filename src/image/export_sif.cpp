/*
 * Picks the name a spectral image is saved under and writes it. A file-backed image is saved by
 * copying its source; an image held in memory goes through WriteSif16. Each failure is turned into
 * the export's message.
 */
#include "image/export_sif.h"

#include "sif/sif_file.h"
#include "sif/spectral_image.h"

namespace orv {

std::optional<std::string> SifExtensionQuestion(const std::filesystem::path& chosen) {
  const std::string ext = chosen.extension().string();
  // Compared exactly, so "scan.SIF" still asks to change ".SIF" to .sif.
  if (ext.empty() || ext == ".sif") return std::nullopt;
  return "Change extension " + ext + " to .sif?";
}

std::filesystem::path SifSaveName(const std::filesystem::path& chosen, bool changeExtension) {
  // Examples: "scan.txt" stays "scan.txt" with No and becomes "scan.sif" with Yes; "scan" and
  // "scan.sif" give "scan.sif" whatever the answer.
  if (SifExtensionQuestion(chosen) && !changeExtension) return chosen;
  std::filesystem::path name = chosen;
  name.replace_extension(".sif");
  return name;
}

ExportResult SaveSif(const SpectralImage& image, const std::filesystem::path& target) {
  ExportResult result;
  if (image.onDisk()) {
    // The data file already holds the whole image; a copy onto itself would only rewrite the same bytes.
    if (!IsSameFile(image.sourcePath(), target)) {
      const CopyOutcome copied = CopyFileStaged(image.sourcePath(), target);
      if (copied != CopyOutcome::kCopied) {
        result.message = copied == CopyOutcome::kCannotCreate ? CannotCreateMessage(target)
                                                               : std::string(kDataNotSavedText);
        return result;
      }
    }
  } else {
    SifHeader header = image.header();
    header.onDisk = 0;  // the pixels are in the file that is written
    const SifWriteError error = WriteSif16(target, header, image.bandTable(), image.whiteCoeff(), image.darkRef(),
                                           image.whiteRef(), image.CubeBytes());
    // Only kCannotCreate gets the file name in the message; every other error is shown as
    // kDataNotSavedText.
    if (error != SifWriteError::kNone) {
      result.message =
          error == SifWriteError::kCannotCreate ? CannotCreateMessage(target) : std::string(kDataNotSavedText);
      return result;
    }
  }
  result.ok = true;
  result.files.push_back(target);
  return result;
}

}  // namespace orv
