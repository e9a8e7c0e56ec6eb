// orvalen-cli mask FILE (--ratio A,B,R | --threshold WL,T | --default-mask) [--png OUT]: the plastic mask of
// an image; the counts of kept and masked pixels, and optionally the mask as a grey picture (255 kept, 0 masked).
#include <ostream>

#include "cli/cli_support.h"
#include "cli/plastic_mask_args.h"
#include "common/json_writer.h"
#include "image/png_writer.h"

namespace orv::cli {
namespace {

constexpr char kMaskUsage[] = "mask FILE (--ratio A,B,R | --threshold WL,T | --default-mask) [--png OUT]";

int RunMask(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string png;
  const bool wantPng = TakeOption(args, "--png", png);
  const auto choice = TakeMaskChoice(args);
  if (!choice || choice->kind == MaskChoice::Kind::kNone || args.size() != 1 || (wantPng && png.empty())) {
    err << "usage: orvalen-cli " << kMaskUsage << "\n";
    return 2;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  const PlasticMaskResult r = MakeChosenMask(*image, *choice);
  if (!r.mask) {
    err << r.error << "\n";
    return 1;
  }
  const PlasticMask& m = *r.mask;
  if (wantPng) {
    const auto written = WriteGreyPngFile(png, m.pixels.data(), m.samples, m.lines, static_cast<std::size_t>(m.samples));
    if (!written.ok) {
      err << written.message << "\n";
      return 1;
    }
  }
  JsonWriter json;
  json.BeginObject();
  if (m.mode == PlasticMaskMode::kRatio) {
    json.Key("mode").String("ratio");
    json.Key("bandA").Int(m.bandA);
    json.Key("bandB").Int(m.bandB);
  } else {
    json.Key("mode").String("threshold");
    json.Key("bandT").Int(m.bandT);
  }
  json.Key("kept").Int(static_cast<std::int64_t>(m.KeptCount()));
  json.Key("masked").Int(static_cast<std::int64_t>(m.MaskedCount()));
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"mask", kMaskUsage, RunMask}};

}  // namespace
}  // namespace orv::cli
