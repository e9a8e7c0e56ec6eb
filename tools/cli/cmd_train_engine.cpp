// orvalen-cli train-engine FILE OUT.xml --family kq|ev|ev2 --class NAME:X0,Y0,X1,Y1 [--class ...] [--axis F,L,S]:
// trains a calibration for one of the project's engines on rectangles of an image (corners included; a name may
// come back for more rectangles of its class; classes in the order their names first appear) and writes it.
#include <ostream>

#include "cli/cli_support.h"
#include "cli/engine_options.h"
#include "common/atomic_file.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "plastic/engine_trainer.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "train-engine FILE OUT.xml --family kq|ev|ev2 --class NAME:X0,Y0,X1,Y1 [--class NAME:X0,Y0,X1,Y1 ...] "
    "[--axis F,L,S]";

// Splits at the last colon, so a name may itself contain colons: "a:b:1,2,3,4" gives the name
// "a:b". A name that is empty (colon at position 0) is refused. Only the digits 0 to 9 are
// allowed, so a sign or a space fails before ParseInt is called.
std::optional<TrainingRegion> ParseRegion(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  TrainingRegion r;
  r.name = text.substr(0, colon);
  int* corners[4] = {&r.x0, &r.y0, &r.x1, &r.y1};
  std::size_t from = colon + 1;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', from);
    // The first three fields must each end in a comma and the fourth must not. So "n:1,2,3" fails
    // at i=2 and "n:1,2,3,4,5" fails at i=3.
    if ((i < 3) != (comma != std::string::npos)) return std::nullopt;
    const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const auto v = ParseInt(part);
    if (!v) return std::nullopt;
    *corners[i] = *v;
    // After the fourth field, comma is npos and from wraps round to 0, but the loop has already
    // ended.
    from = comma + 1;
  }
  return r;
}

// Options are removed from a copy of the arguments first, so they may come anywhere; what remains
// must be exactly FILE and OUT. Usage errors return 2, and failures to read, train or write return
// 1.
int RunTrainEngine(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  TrainingRequest request;
  std::string text;
  if (!TakeOption(args, "--family", text)) {
    err << "train-engine: --family kq|ev|ev2 is needed\nusage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const auto family = CalibrationFamilyOfKey(text);
  if (!family) {
    err << "--family: kq, ev or ev2, not " << text << "\n";
    return 2;
  }
  request.family = *family;
  if (TakeOption(args, "--axis", text)) {
    const auto axis = ParseAxisTriple(text);
    if (!axis) {
      err << "--axis: three numbers FIRST,LAST,STEP, not " << text << "\n";
      return 2;
    }
    request.axisFirst = axis->first;
    request.axisLast = axis->last;
    request.axisStep = axis->step;
  }
  // Each pass removes the first --class left, so regions are appended in command-line order and a
  // repeated name adds another rectangle.
  while (TakeOption(args, "--class", text)) {
    const auto region = ParseRegion(text);
    if (!region) {
      err << "--class: NAME:X0,Y0,X1,Y1 with whole numbers from 0, not " << text << "\n";
      return 2;
    }
    // Corners are inclusive, so x0 == x1 is allowed and gives a one-column rectangle.
    if (region->x1 < region->x0 || region->y1 < region->y0) {
      err << "--class " << text << ": the second corner must not lie left of or above the first\n";
      return 2;
    }
    request.regions.push_back(*region);
  }
  // OUT beginning with '-' is refused, so a leftover unrecognised option in that place is reported
  // as a usage error and no file is written under that name.
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[1].front() == '-') {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  // Counts distinct names with a quadratic scan. For example, A, B, A gives 2, which passes the
  // check below; A, A gives 1, which fails it.
  std::size_t names = 0;
  for (std::size_t i = 0; i < request.regions.size(); ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j) seen = request.regions[j].name == request.regions[i].name;
    if (!seen) ++names;
  }
  if (names < 2) {
    err << "train-engine: at least 2 classes are needed (--class NAME:X0,Y0,X1,Y1)\n";
    return 2;
  }
  const std::string& file = args[0];
  const std::string& output = args[1];
  const auto image = OpenImageOrReport(file, err);
  if (!image) return 1;
  std::string why;
  const auto result = TrainEngine(*image, request, &why);
  if (!result) {
    err << why << "\n";
    return 1;
  }
  const std::string xml = CalibrationXml(result->calibration);
  // The JSON summary is printed only after the XML has been written, so output on stdout means the
  // file exists.
  if (!WriteFileAtomically(output, std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()))) {
    err << "Cannot write " << output << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("family").String(CalibrationFamilyKey(request.family));
  json.Key("classes").BeginArray();
  for (const std::string& name : result->classes) json.String(name);
  json.EndArray();
  json.Key("pixels").IntArray(std::span<const std::int64_t>(result->pixels));
  json.Key("axis").BeginArray();
  // Echoes the request's axis, which keeps the TrainingRequest defaults when --axis was not given.
  json.Double(request.axisFirst).Double(request.axisLast).Double(request.axisStep);
  json.EndArray();
  json.Key("axisLength").Int(result->calibration.axisLength());
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"train-engine", kUsage, RunTrainEngine}};

}  // namespace
}  // namespace orv::cli
