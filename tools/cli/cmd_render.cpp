// orvalen-cli render FILE OUT.png [--mode 0|1] [--bands B,G,R] [--threads N] [--rgb-on-disk DIR]
//                               [--observer F] [--illuminant F] [--display F]
// Reconstructs the displayed image of a spectral image as the workstation does and writes it as an 8-bit RGB
// PNG of samples x lines (the bitmap's padding columns dropped). The times the reconstruction and the writing
// of the file took go to stderr (and into the JSON line).
#include <chrono>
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
#include "common/json_writer.h"
#include "common/number_format.h"
#include "image/png_writer.h"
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

std::string Seconds(double seconds) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(4) << seconds;
  return text.str();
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
  err << "reconstruction: " << Seconds(result.seconds) << " s\n";

  // The picture as the buffer holds it (blue, green, red; rows of paddedSamples pixels), read back first when
  // it is on disk; the PNG takes the first `samples` pixels of each row, on as many workers as the
  // reconstruction had.
  const auto writeStart = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> fromDisk;
  std::span<const std::uint8_t> pixels = buffer.memory();
  if (buffer.onDisk()) {
    fromDisk.resize(buffer.size());
    if (!buffer.ReadAll(fromDisk)) {
      err << kRgbFileReadFailedText << buffer.fileName().string() << "\n";
      return 1;
    }
    pixels = fromDisk;
  }
  PngPixels picture;
  picture.data = pixels.data();
  picture.width = image.samples();
  picture.height = image.lines();
  picture.stride = buffer.rowBytes();
  picture.order = PngPixelOrder::kBgr;
  PngWriteOptions pngOptions;
  pngOptions.workers = workers;
  const PngWriteResult written = WritePngFile(png, picture, pngOptions);
  if (!written.ok) {
    err << written.message << "\n";
    return 1;
  }
  const double writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - writeStart).count();
  err << "write: " << Seconds(writeSeconds) << " s\n";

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
  json.Key("writeSeconds").Double(writeSeconds);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"render", kUsage, RunRender}};

}  // namespace
}  // namespace orv::cli
