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
  SifLayout layout;
  const int version = ReadSifHeader(file, header, &layout);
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
  // Where each part lies in this file, for the version it was read as. The header of 1.4 and 1.5 files is
  // shorter than that of 1.6, so their parts start earlier than the dataOffset above, which is where a
  // version 1.6 file of the image holds its pixels.
  json.Key("sections").BeginObject();
  json.Key("bandTable").Int(static_cast<std::int64_t>(layout.bandTableOffset));
  json.Key("whiteCoeff").Int(static_cast<std::int64_t>(layout.coeffOffset));
  json.Key("dark").Int(static_cast<std::int64_t>(layout.darkOffset));
  json.Key("white").Int(static_cast<std::int64_t>(layout.whiteOffset));
  json.Key("pixels").Int(static_cast<std::int64_t>(layout.dataOffset));
  json.EndObject();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"info", kUsage, RunInfo}};

}  // namespace
}  // namespace orv::cli
