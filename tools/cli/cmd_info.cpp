// orvalen-cli info FILE: what a spectral image file holds, as JSON.
#include <ostream>

#include "cli/command.h"
#include "common/json_writer.h"
#include "sif/sif_file.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "info FILE";

void WriteHeaderFields(JsonWriter& json, const SifHeader& h) {
  json.Key("name").String(h.name());
  json.Key("acquiredAt").Double(h.acquiredAt);
  json.Key("lines").Int(h.lines);
  json.Key("samples").Int(h.samples);
  json.Key("widthMm").Float(h.widthMm);
  json.Key("lengthMm").Float(h.lengthMm);
  json.Key("comments").String(h.comments());
  json.Key("bands").Int(h.bands);
  json.Key("dataType").Int(h.dataType);
  json.Key("onDisk").Int(h.onDisk);
}

int RunInfo(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];
  SifHeader header;
  const int version = ReadSifHeader(file, header);
  if (version < 0) {
    err << OpenErrorMessage(OpenError::kNotSpectralImage, file) << "\n";
    return 1;
  }

  JsonWriter json;
  json.BeginObject();
  json.Key("version").Int(version);
  WriteHeaderFields(json, header);
  if (version == kSifVersion10 || version == kSifVersion12) {
    // Only the header of these versions is readable.
    json.EndObject();
    out << json.str() << "\n";
    return 0;
  }

  // The rest is what the workstation itself makes of the file, so the file goes through the same open.
  const auto opened = SpectralImage::Open(file);
  if (!opened.image) {
    err << OpenErrorMessage(opened.error, file) << "\n";
    return 1;
  }
  const SpectralImage& image = *opened.image;
  json.Key("dataOffset").Int(image.dataOffset());
  json.Key("mmPerSample").Float(image.mmPerSample());
  json.Key("mmPerLine").Float(image.mmPerLine());
  json.Key("displayBands").IntArray(std::span<const std::uint16_t>(image.displayBands()));
  std::vector<float> wavelengths;
  std::vector<std::uint16_t> pixels;
  for (const BandRecord& band : image.bandTable()) {
    wavelengths.push_back(band.wavelength);
    pixels.push_back(band.pixel);
  }
  json.Key("wavelengths").FloatArray(wavelengths);
  json.Key("pixels").IntArray(std::span<const std::uint16_t>(pixels));
  json.Key("whiteCoeff").FloatArray(image.whiteCoeff());
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"info", kUsage, RunInfo}};

}  // namespace
}  // namespace orv::cli
