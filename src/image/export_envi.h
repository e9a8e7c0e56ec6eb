// ENVI cubes of an image with their text header: the raw counts (the data file is a version 1.6 spectral image
// file whose header offset skips to the dark reference) or the reflectances as float32.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "image/export_file.h"
#include "sif/band_table.h"

namespace orv {

class SpectralImage;

enum class EnviKind {
  kCounts,       // "ENVI Spectral Image": u16 counts, dark and white reference as lines 0 and 1
  kReflectance,  // "ENVI Reflectance": float32 reflectances
};

// The default bands 5n, 3n, n with n = round(N / 6) (halves to even), each limited to the band numbers 1..N.
std::array<int, 3> EnviDefaultBands(int bands);

// The header text: lines ending with CR LF except the last, which closes the wavelength list.
std::string EnviHeaderText(EnviKind kind, int samples, int lines, const TPixelForReflect& bandTable);

// The data file is the chosen name without its extension; the header is the data file's name + ".hdr".
struct EnviNames {
  std::filesystem::path data;
  std::filesystem::path header;
};
EnviNames EnviFileNames(const std::filesystem::path& chosen);

// "File " + name without folder + " exists! Overwrite?"
std::string EnviOverwriteQuestion(const std::filesystem::path& data);

// The message when the data or header name is the file a file-backed image reads its pixels from (and the export
// would have to replace it).
std::string EnviOwnFileMessage(const std::filesystem::path& file);

// Answers the existing-data question: true for Yes.
using AskYesNo = std::function<bool(const std::string& question)>;

// Exports the image as ENVI under the names of EnviFileNames(chosen). Refused before anything is written: an
// L*a*b* image (kEnviLabNotSupportedText); an existing data file and the answer No (the question as message);
// a name that is the image's own data file for anything but the raw-count copy of it (then the copy is
// skipped). Each file is written under a temporary name and renamed when complete: the header is written first
// and renamed last, after the data. Write failures: kDataNotSavedText (CannotCreateMessage when a file cannot
// be created), the files as before.
ExportResult ExportEnvi(const SpectralImage& image, const std::filesystem::path& chosen, EnviKind kind,
                        const AskYesNo& askOverwrite);

}  // namespace orv
