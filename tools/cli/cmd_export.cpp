// orvalen-cli export FILE OUT --format sif|bmp|tif-rgb|tif-lab|tif-lab-bcorrect|envi|envi-reflectance
//                    [--keep-extension] [--overwrite] [--observer F] [--illuminant F] [--display F]
// Writes the image in one of the save formats of the image window, with its name rules and questions:
// --keep-extension answers No to "Change extension ... to .sif?" (else Yes), --overwrite answers Yes to the
// ENVI "File ... exists! Overwrite?" (else No, and nothing is written). The bitmap is the reconstructed
// picture at 1:1. Prints {"format", "files"} (ENVI: data file, header).
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "colour/colorimetry.h"
#include "colour/reconstruction.h"
#include "colour/rgb_buffer.h"
#include "common/json_writer.h"
#include "image/export_bitmap.h"
#include "image/export_envi.h"
#include "image/export_file.h"
#include "image/export_sif.h"
#include "image/export_tiff.h"
#include "platform/platform.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

// Shared by the usage errors and the registrar.
constexpr char kUsage[] =
    "export FILE OUT --format sif|bmp|tif-rgb|tif-lab|tif-lab-bcorrect|envi|envi-reflectance [--keep-extension] "
    "[--overwrite] [--observer F] [--illuminant F] [--display F]";

// One value per save format. RunExport picks the writer by switching over it.
enum class Format { kSif, kBmp, kTifRgb, kTifLab, kTifLabBCorrect, kEnvi, kEnviReflectance };

struct FormatName {
  const char* name;
  Format format;
};
// Maps each --format word to its Format. The names are distinct, so at most one entry matches the
// lookup loop.
constexpr FormatName kFormats[] = {{"sif", Format::kSif},
                                   {"bmp", Format::kBmp},
                                   {"tif-rgb", Format::kTifRgb},
                                   {"tif-lab", Format::kTifLab},
                                   {"tif-lab-bcorrect", Format::kTifLabBCorrect},
                                   {"envi", Format::kEnvi},
                                   {"envi-reflectance", Format::kEnviReflectance}};

// The picture as the window first shows it, at 1:1, as a bitmap file.
ExportResult ExportBitmap(const SpectralImage& image, const std::string& file, const ColorimetryTables& tables,
                          const std::filesystem::path& target) {
  // result starts out not ok, so each early return below reports a failure with only its message
  // set.
  ExportResult result;
  ReconstructionSettings settings;
  settings.lowerPriority = false;
  // The band choice the window first makes, taken from the image's band table.
  settings.bands = InitialBandChoice(0, {}, false, image.bandTable());
  RgbBuffer buffer;
  RgbBufferRequest request;
  request.samples = image.samples();
  request.lines = image.lines();
  request.temporaryFolder = DefaultTemporaryFolder();
  request.imagePath = file;
  // The buffer is sized from the image's samples and lines and may use the temporary folder. A
  // failed preparation ends the export with its message.
  const RgbBufferPrepared prepared = PrepareRgbBuffer(buffer, request);
  if (!prepared.ok) {
    result.message = prepared.message;
    return result;
  }
  const ReconstructionResult done = ReconstructRgb(image, tables, buffer, settings);
  if (done.status != ReconstructionStatus::kCompleted) {
    // A reconstruction that stops without a message is reported as cancelled.
    result.message = done.message.empty() ? std::string("The reconstruction was cancelled") : done.message;
    return result;
  }
  std::vector<std::uint8_t> bitmap(buffer.size());
  // The identity table copies the reconstructed values unchanged. A failed copy is reported with
  // the buffer's file name.
  if (!CopyRgbToBitmap(buffer, bitmap, IdentityLut())) {
    result.message = std::string(kRgbFileReadFailedText) + buffer.fileName().string();
    return result;
  }
  // Source rows lie paddedSamples pixels of 3 bytes apart, so 1001 padded samples give 3003 bytes
  // per row, while the BMP takes only samples pixels from each row.
  const auto bytes =
      EncodeBmp24(bitmap, image.samples(), image.lines(), static_cast<std::size_t>(buffer.paddedSamples()) * 3);
  if (!bytes) {
    result.message = std::string(kDataNotSavedText);
    return result;
  }
  // The encoded bytes are written whole, and the result of that write is the result of the export.
  return WriteWholeFileStaged(target, *bytes);
}

// Pulls --format out first, then the flags and the table options. What remains must be exactly
// FILE and OUT.
int RunExport(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string formatText;
  if (!TakeOption(args, "--format", formatText)) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const FormatName* format = nullptr;
  for (const FormatName& f : kFormats)
    if (formatText == f.name) format = &f;
  if (!format) {
    err << "--format: sif, bmp, tif-rgb, tif-lab, tif-lab-bcorrect, envi or envi-reflectance, not " << formatText
        << "\n";
    return 2;
  }
  const bool keepExtension = TakeFlag(args, "--keep-extension");
  const bool overwrite = TakeFlag(args, "--overwrite");
  const TableFileChoice files = TakeTableOptions(args);
  // An OUT starting with '-' is refused, so a mistyped option is not taken for a file name.
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[1].front() == '-') {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];
  const std::filesystem::path chosen = args[1];

  // Only the formats that hold colour need the observer, illuminant and display tables. sif and
  // both ENVI formats skip loading them.
  const bool needsColour = format->format == Format::kBmp || format->format == Format::kTifRgb ||
                           format->format == Format::kTifLab || format->format == Format::kTifLabBCorrect;
  ColorimetryTables tables;
  // Tables are loaded before the image is opened, so a bad table file fails without reading the
  // image.
  if (needsColour && !LoadTablesOrReport(tables, files, err)) return 1;
  const auto opened = OpenImageOrReport(file, err);
  if (!opened) return 1;
  const SpectralImage& image = *opened;

  ExportResult result;
  switch (format->format) {
    case Format::kSif:
      // Without --keep-extension, SifSaveName is asked to switch the name to .sif, like answering
      // Yes in the window.
      result = SaveSif(image, SifSaveName(chosen, !keepExtension));
      break;
    case Format::kBmp:
      // The bitmap and TIFF outputs get .bmp or .tif put on the chosen name through WithExtension.
      result = ExportBitmap(image, file, tables, WithExtension(chosen, ".bmp"));
      break;
    case Format::kTifRgb:
      result = ExportTiff(image, tables, WithExtension(chosen, ".tif"), TiffExportKind::kRgb);
      break;
    case Format::kTifLab:
      result = ExportTiff(image, tables, WithExtension(chosen, ".tif"), TiffExportKind::kLab);
      break;
    case Format::kTifLabBCorrect:
      result = ExportTiff(image, tables, WithExtension(chosen, ".tif"), TiffExportKind::kLabBCorrect);
      break;
    case Format::kEnvi:
    case Format::kEnviReflectance:
      // The callback answers every overwrite question with the --overwrite flag, whatever file
      // name it is asked about.
      result = ExportEnvi(image, chosen,
                          format->format == Format::kEnvi ? EnviKind::kCounts : EnviKind::kReflectance,
                          [overwrite](const std::string&) { return overwrite; });
      break;
  }
  // A failed export prints only its message. On success the JSON lists the written files, for ENVI
  // the data file and then the header.
  if (!result.ok) {
    err << result.message << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("format").String(format->name);
  json.Key("files").BeginArray();
  for (const auto& f : result.files) json.String(f.string());
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"export", kUsage, RunExport}};

}  // namespace
}  // namespace orv::cli
