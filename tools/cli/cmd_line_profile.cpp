// orvalen-cli line-profile FILE L B: what the "Spatial" tabs of the acquisition analysis plot for line L at band B
// (index in the band table): the white, dark and raw counts of every sample, and the line's reflectance.
#include <ostream>

#include "cli/cli_support.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "image/acquisition_analysis.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "line-profile FILE L B";

int RunLineProfile(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || args[0].starts_with("--")) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const auto line = ParseInt(args[1]);
  const auto band = ParseInt(args[2]);
  if (!line || !band || args[1].find_first_of("$xX") != std::string::npos ||
      args[2].find_first_of("$xX") != std::string::npos) {
    err << "line-profile: L and B are whole numbers\n";
    return 2;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  LineProfile p;
  std::string why;
  if (!ReadLineProfile(*image, *line, *band, p, &why)) {
    err << why << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("white").IntArray<std::uint16_t>(p.white);
  json.Key("dark").IntArray<std::uint16_t>(p.dark);
  json.Key("sample").IntArray<std::uint16_t>(p.sample);
  json.Key("reflectance").BeginArray();
  for (double r : p.reflectance) json.Double(r);
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"line-profile", kUsage, RunLineProfile}};

}  // namespace
}  // namespace orv::cli
