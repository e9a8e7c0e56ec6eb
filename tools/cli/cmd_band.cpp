// orvalen-cli band FILE B OUT.swf|OUT.bmp [--colour] [--normalize]: the single-wavelength window of band B
// (index in the band table) saved as the Single Wave Image text or as its picture (24-bit bitmap).
// orvalen-cli band-bitmaps FILE OUT.bmp B,B,.. [--no-overwrite]: "Save Bitmaps" of the listed bands; an existing
// file is replaced unless --no-overwrite answers "No".
#include <algorithm>
#include <ostream>
#include <string_view>

#include "cli/cli_support.h"
#include "common/atomic_file.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "image/export_bitmap.h"
#include "image/single_band.h"

namespace orv::cli {
namespace {

constexpr char kBandUsage[] = "band FILE B OUT.swf|OUT.bmp [--colour] [--normalize]";
constexpr char kBitmapsUsage[] = "band-bitmaps FILE OUT.bmp B,B,.. [--no-overwrite]";

// Removes only the first occurrence, so a repeated flag stays in `args` and then fails the
// argument-count check.
bool TakeFlag(Args& args, std::string_view flag) {
  const auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

// Lowers ASCII letters only, so "OUT.BMP" gives ".bmp"; a path without an extension gives an empty
// string, which RunBand rejects.
std::string LowerExtension(const std::filesystem::path& p) {
  std::string e = p.extension().string();
  for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return e;
}

// The band is a zero-based index into the band table: with 121 bands, 120 is the last one
// accepted.
bool BandInsideOrReport(const SpectralImage& image, int band, std::ostream& err) {
  if (band >= 0 && band < image.bands()) return true;
  err << "Band " << band << " is outside the image's " << image.bands() << " bands\n";
  return false;
}

int RunBand(const Args& argsIn, std::ostream& out, std::ostream& err) {
  // The flags are removed from a copy first, so they may appear anywhere; exactly FILE B OUT must
  // remain.
  Args args = argsIn;
  const bool colour = TakeFlag(args, "--colour");
  const bool normalize = TakeFlag(args, "--normalize");
  // With the wrong count, `band` is empty and `target` has no extension, so the one test below
  // covers a bad count, bad band text and an unknown extension.
  const auto band = args.size() == 3 ? ParseInt(args[1]) : std::nullopt;
  const std::filesystem::path target = args.size() == 3 ? args[2] : std::string();
  const std::string ext = LowerExtension(target);
  if (!band || (ext != ".swf" && ext != ".bmp")) {
    err << "usage: orvalen-cli " << kBandUsage << "\n";
    return 2;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  // Lab images are refused before the band range is checked.
  if (image->isLab()) {
    err << kSingleBandLabRefused << "\n";
    return 1;
  }
  if (!BandInsideOrReport(*image, *band, err)) return 1;
  std::string why;
  const auto plane = ExtractBand(*image, *band, &why);
  if (!plane) {
    err << why << "\n";
    return 1;
  }
  // The weights and the picture are computed for ".swf" too, because the JSON report carries their
  // values.
  const BandWeights weights = WeightsFor(plane->wavelength, colour);
  const BandPicture picture = RenderBand(*plane, weights, normalize);
  std::vector<std::uint8_t> bytes;
  if (ext == ".swf") {
    const std::string text = SingleWaveText(*plane);
    bytes.assign(text.begin(), text.end());
  } else {
    // The row stride is width × 3 bytes, packed 24-bit pixels; an empty result means the picture
    // is too large for the format.
    auto bmp = EncodeBmp24(picture.pixels, picture.width, picture.height, static_cast<std::size_t>(picture.width) * 3);
    if (!bmp) {
      err << "The image is too large for a bitmap.\n";
      return 1;
    }
    bytes = std::move(*bmp);
  }
  if (!WriteFileAtomically(target, bytes)) {
    err << "The file " << target.string() << " could not be written\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("wavelength").Float(plane->wavelength);
  json.Key("name").String(SingleBandHeaderName(image->header().name(), plane->wavelength));
  json.Key("weights").BeginArray().Int(weights.blue).Int(weights.green).Int(weights.red).EndArray();
  json.Key("max").Float(picture.max);
  json.EndObject();
  // The report is printed only after the file has been written.
  out << json.str() << "\n";
  return 0;
}

int RunBandBitmaps(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  const bool noOverwrite = TakeFlag(args, "--no-overwrite");
  std::vector<int> bands;
  // An empty list is refused up front; otherwise each comma-separated piece must parse, so "1,2"
  // gives bands 1 and 2.
  bool ok = args.size() == 3 && !args[2].empty();
  if (ok) {
    std::string_view list = args[2];
    while (ok) {
      const auto comma = list.find(',');
      const auto value = ParseInt(list.substr(0, comma));
      if (!value) ok = false;
      else bands.push_back(*value);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  if (!ok) {
    err << "usage: orvalen-cli " << kBitmapsUsage << "\n";
    return 2;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  if (image->isLab()) {
    err << kSingleBandLabRefused << "\n";
    return 1;
  }
  // Every band is checked before SaveBandBitmaps runs, so one bad index means no file is written.
  for (int b : bands)
    if (!BandInsideOrReport(*image, b, err)) return 1;
  const auto result =
      SaveBandBitmaps(*image, args[1], bands, [&](const std::string&) { return !noOverwrite; });
  if (!result.error.empty()) {
    err << result.error << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("written").BeginArray();
  for (const auto& p : result.written) json.String(p.string());
  json.EndArray();
  json.Key("skipped").BeginArray();
  for (int b : result.skipped) json.Int(b);
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// Each command joins the registry when its registrar object is constructed.
CommandRegistrar reg{{"band", kBandUsage, RunBand}};
CommandRegistrar regBitmaps{{"band-bitmaps", kBitmapsUsage, RunBandBitmaps}};

}  // namespace
}  // namespace orv::cli
