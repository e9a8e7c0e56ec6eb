// orvalen-cli render FILE OUT.png [--mode 0|1] [--bands B,G,R] [--threads N] [--rgb-on-disk DIR]
//                               [--observer F] [--illuminant F] [--display F]
// Reconstructs the displayed image of a spectral image as the workstation does and writes it as an 8-bit RGB
// PNG of samples x lines (the bitmap's padding columns dropped). The time the reconstruction took goes to
// stderr.
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/cli_support.h"
#include "colour/colorimetry.h"
#include "colour/reconstruction.h"
#include "colour/rgb_buffer.h"
#include "common/atomic_file.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "platform/platform.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "render FILE OUT.png [--mode 0|1] [--bands B,G,R] [--threads N] [--rgb-on-disk DIR] [--observer F] "
    "[--illuminant F] [--display F]";

// Three band indices "B,G,R".
std::optional<BandChoice> ParseBands(std::string_view text) {
  int values[3];
  for (int k = 0; k < 3; ++k) {
    const std::size_t comma = text.find(',');
    if ((k < 2) != (comma != std::string_view::npos)) return std::nullopt;
    const auto v = ParseInt(text.substr(0, comma));
    if (!v) return std::nullopt;
    values[k] = *v;
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return BandChoice{values[0], values[1], values[2]};
}

// The bitmap (top-down rows of paddedSamples blue-green-red pixels) as PNG bytes of its first `samples`
// columns.
std::optional<std::vector<std::uint8_t>> EncodePng(const std::vector<std::uint8_t>& bitmap, int samples, int lines,
                                                   int paddedSamples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(samples);
  image.height = static_cast<png_uint_32>(lines);
  image.format = PNG_FORMAT_BGR;
  const auto stride = static_cast<png_int_32>(paddedSamples * 3);
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.data(), stride, nullptr)) return std::nullopt;
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, bitmap.data(), stride, nullptr)) return std::nullopt;
  png.resize(size);
  return png;
}

int RunRender(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string text;
  ColourMode mode = ColourMode::kLab;
  if (TakeOption(args, "--mode", text)) {
    if (text != "0" && text != "1") {
      err << "--mode: 0 (L*a*b*) or 1 (Wavelength --> RGB), not " << text << "\n";
      return 2;
    }
    mode = text == "1" ? ColourMode::kWavelengthRgb : ColourMode::kLab;
  }
  std::optional<BandChoice> bands;
  if (TakeOption(args, "--bands", text)) {
    bands = ParseBands(text);
    if (!bands) {
      err << "--bands: three band indices B,G,R, not " << text << "\n";
      return 2;
    }
  }
  unsigned workers = 0;
  if (TakeOption(args, "--threads", text)) {
    const auto v = ParseInt(text);
    if (!v || *v < 1 || *v > 256) {
      err << "--threads: a number of workers from 1 to 256, not " << text << "\n";
      return 2;
    }
    workers = static_cast<unsigned>(*v);
  }
  std::string diskFolder;
  const bool onDisk = TakeOption(args, "--rgb-on-disk", diskFolder);
  const TableFileChoice files = TakeTableOptions(args);
  if (args.size() != 2 || args[1].empty() || args[1].front() == '-') {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];
  const std::string& png = args[1];

  ColorimetryTables tables;
  if (!LoadTablesOrReport(tables, files, err)) return 1;
  const auto opened = OpenImageOrReport(file, err);
  if (!opened) return 1;
  const SpectralImage& image = *opened;

  ReconstructionSettings settings;
  settings.mode = mode;
  settings.workers = workers;
  settings.lowerPriority = false;  // nothing here waits for events
  // Without --bands, the bands the Colour Reconstruction dialog offers first for a newly opened image.
  settings.bands = bands ? *bands : InitialBandChoice(0, {}, false, image.bandTable());

  RgbBuffer buffer;
  RgbBufferRequest request;
  request.samples = image.samples();
  request.lines = image.lines();
  request.rgbOnDisk = onDisk;
  request.temporaryFolder =
      onDisk ? std::filesystem::path(diskFolder) : std::filesystem::path(DefaultTemporaryFolder());
  request.imagePath = file;
  const RgbBufferPrepared prepared = PrepareRgbBuffer(buffer, request);
  if (!prepared.ok) {
    err << prepared.message << "\n";
    return 1;
  }
  const ReconstructionResult result = ReconstructRgb(image, tables, buffer, settings);
  if (result.status != ReconstructionStatus::kCompleted) {
    err << (result.message.empty() ? std::string("The reconstruction was cancelled") : result.message) << "\n";
    return 1;
  }
  std::ostringstream took;
  took << std::fixed << std::setprecision(4) << result.seconds;
  err << "reconstruction: " << took.str() << " s\n";

  std::vector<std::uint8_t> bitmap(buffer.size());
  if (!CopyRgbToBitmap(buffer, bitmap, IdentityLut())) {
    err << kRgbFileReadFailedText << buffer.fileName().string() << "\n";
    return 1;
  }
  const auto bytes = EncodePng(bitmap, image.samples(), image.lines(), buffer.paddedSamples());
  if (!bytes || !WriteFileAtomically(png, *bytes)) {
    err << "Cannot write " << png << "\n";
    return 1;
  }

  JsonWriter json;
  json.BeginObject();
  json.Key("png").String(png);
  json.Key("width").Int(image.samples());
  json.Key("height").Int(image.lines());
  json.Key("mode").Int(static_cast<int>(mode));
  if (mode == ColourMode::kWavelengthRgb && !image.isLab()) {
    const std::array<int, 3> b{settings.bands.blue, settings.bands.green, settings.bands.red};
    json.Key("bands").IntArray(std::span<const int>(b));
  }
  json.Key("rgbOnDisk").Bool(buffer.onDisk());
  json.Key("seconds").Double(result.seconds);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"render", kUsage, RunRender}};

}  // namespace
}  // namespace orv::cli
