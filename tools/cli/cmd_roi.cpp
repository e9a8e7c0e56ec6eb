// orvalen-cli roi FILE G [--edge-included] [--reflectance-limit X] [--no-colour] [--points] [table options]:
// one region on a fresh image window, evaluated as the window does: its box, mask, pixel count, grid row name,
// mean spectrum, the colour of the mean spectrum and the spread of the pixels' colours.
#include <array>
#include <cmath>
#include <ostream>

#include "cli/cli_support.h"
#include "cli/roi_args.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "image/readout_text.h"
#include "image/roi_statistics.h"
#include "sif/reflectance.h"

namespace orv::cli {

// Splits text at commas and parses each part with ParseInt; it succeeds only when there are
// exactly count parts and every part parses. For example, "10,20,30,40" with count 4 gives
// {10,20,30,40}, while "1,2" with count 4 fails the final size check.
std::optional<std::vector<int>> ParseIntList(const std::string& text, std::size_t count) {
  std::vector<int> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto v = ParseInt(part);
    // An empty part, as in "1,,2" or a trailing comma, fails here. So does any part containing
    // '$', 'x' or 'X', whatever ParseInt would make of it.
    if (!v || part.empty() || part.find_first_of("$xX") != std::string::npos) return std::nullopt;
    values.push_back(*v);
    // Stops as soon as one value too many is read, so "1,2,3" with count 2 fails at the third
    // value without reading the rest.
    if (values.size() > count) return std::nullopt;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

// Finds the single region option anywhere in args, checks its values, and erases the option and
// its values so later checks see only what remains. When dragOnly is set, only --rect and
// --ellipse are recognised; the other region options stay in args.
std::optional<RoiGeometryArgs> TakeRoiGeometry(Args& args, std::ostream& err, bool dragOnly) {
  std::optional<RoiGeometryArgs> found;
  // The index advances only past words that are not region options; after an erase, the word that
  // moved into position i is examined next.
  for (std::size_t i = 0; i < args.size();) {
    const std::string& a = args[i];
    RoiGeometryArgs g;
    std::size_t take = 0;
    if (a == "--rect" || a == "--ellipse") {
      g.kind = RoiGeometryArgs::Kind::kDrag;
      g.shape = a == "--rect" ? kRoiRectangle : kRoiEllipse;
      take = 2;
    } else if (!dragOnly && (a == "--square" || a == "--circle")) {
      g.kind = RoiGeometryArgs::Kind::kOneShot;
      g.shape = a == "--square" ? kRoiRectangle : kRoiCircle;
      take = 3;
    } else if (!dragOnly && a == "--auto") {
      g.kind = RoiGeometryArgs::Kind::kAuto;
      take = 2;
    } else {
      ++i;
      continue;
    }
    // A second region option is an error even if the first one was valid.
    if (found) {
      err << "only one region may be given\n";
      return std::nullopt;
    }
    // take counts the option itself, so --rect needs one more word and --square needs two.
    if (i + take > args.size()) {
      err << a << ": missing value\n";
      return std::nullopt;
    }
    // A one-shot region takes the radius first and then the pixel, each with its own message.
    if (g.kind == RoiGeometryArgs::Kind::kOneShot) {
      const auto r = ParseInt(args[i + 1]);
      if (!r || !IsOneShotRadius(*r)) {
        err << a << ": the radius must be 1, 2, 4 or 8\n";
        return std::nullopt;
      }
      g.radius = *r;
      const auto p = ParseIntList(args[i + 2], 2);
      if (!p) {
        err << a << ": the pixel must be S,L\n";
        return std::nullopt;
      }
      g.numbers = *p;
    } else {
      const auto p = ParseIntList(args[i + 1], 4);
      if (!p) {
        err << a << ": four whole numbers are needed, " << (g.kind == RoiGeometryArgs::Kind::kAuto ? "L,T,R,B" : "S0,L0,S1,L1")
            << "\n";
        return std::nullopt;
      }
      g.numbers = *p;
    }
    // The erase happens only after the values have parsed, so on any error args still holds the
    // option.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + take));
    found = g;
  }
  // The message names only the options that dragOnly allows.
  if (!found) err << "a region is needed: " << (dragOnly ? "--rect or --ellipse" : "--rect, --ellipse, --square, --circle or --auto") << "\n";
  return found;
}

// Turns parsed region numbers into a Roi on the image geometry, writing a message to err and
// returning nullopt when the region cannot be made.
std::optional<Roi> MakeRoiOrReport(const RoiGeometryArgs& g, const RoiImageGeometry& image, std::ostream& err) {
  const auto& v = g.numbers;
  auto outside = [&](int s, int l) {
    err << "Pixel (" << s << ", " << l << ") is outside the image of " << image.samples << " samples x " << image.lines
        << " lines\n";
    return std::nullopt;
  };
  switch (g.kind) {
    case RoiGeometryArgs::Kind::kDrag: {
      // The start pixel S0,L0 must lie inside the image before the drag begins; the end pixel is
      // left to ReleaseRoi.
      if (v[0] < 0 || v[1] < 0 || v[0] >= image.samples || v[1] >= image.lines) return outside(v[0], v[1]);
      Roi roi = BeginRoi(image, v[0], v[1], g.shape);
      // A release that ReleaseRoi refuses is reported with the start pixel's message.
      if (!ReleaseRoi(roi, image, v[2], v[3])) return outside(v[0], v[1]);
      return roi;
    }
    case RoiGeometryArgs::Kind::kOneShot: {
      // The numbers are S,L; the radius was already limited to 1, 2, 4 or 8 when parsed, and a
      // square passes false for the circle flag.
      auto roi = OneShotRoi(image, v[0], v[1], g.radius, g.shape == kRoiCircle);
      if (!roi) return outside(v[0], v[1]);
      return roi;
    }
    case RoiGeometryArgs::Kind::kAuto: {
      // The numbers are L,T,R,B; this case reports the fixed kAutoRoiOutOfBounds text instead of a
      // pixel.
      auto roi = AutomaticRoi(image, v[0], v[1], v[2], v[3]);
      if (!roi) err << kAutoRoiOutOfBounds << "\n";
      return roi;
    }
  }
  // Reached only for a kind outside the three cases above.
  return std::nullopt;
}

// Sets edgeIncluded from the flag before the limit is looked at, so the flag is consumed even when
// the limit fails.
bool TakeEvaluationOptions(Args& args, bool& edgeIncluded, std::ostream& err) {
  edgeIncluded = TakeFlag(args, "--edge-included");
  std::string text;
  if (TakeOption(args, "--reflectance-limit", text)) {
    const auto limit = ParseFloat(text);
    // The finiteness test is made on the float value, so a limit such as 1e40, which overflows
    // float to infinity, is refused.
    if (!limit || !std::isfinite(static_cast<float>(*limit))) {
      err << "--reflectance-limit: '" << text << "' is not a number\n";
      return false;
    }
    // SetReflectanceLimit sets a limit that setup later reads back through ReflectanceLimit().
    SetReflectanceLimit(static_cast<float>(*limit));
  }
  return true;
}

namespace {

constexpr char kUsage[] =
    "roi FILE (--rect|--ellipse S0,L0,S1,L1 | --square|--circle R S,L | --auto L,T,R,B) [--edge-included] "
    "[--reflectance-limit X] [--no-colour] [--points] [--observer F] [--illuminant F] [--display F]";

// Writes the first three entries of v as a JSON array of doubles.
void LabArray(JsonWriter& json, const std::array<double, 3>& v) {
  json.BeginArray().Double(v[0]).Double(v[1]).Double(v[2]).EndArray();
}

// Exit 2 means the arguments are unusable; exit 1 means a table, the image, the region or the
// evaluation failed.
int RunRoi(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  // Options are taken in a fixed order: table options, evaluation options, flags, and then the
  // region. Whatever is left must be exactly the file name.
  const TableFileChoice files = TakeTableOptions(args);
  RoiEvaluationOptions options;
  if (!TakeEvaluationOptions(args, options.edgeIncluded, err)) return 2;
  options.colour = !TakeFlag(args, "--no-colour");
  const bool wantPoints = TakeFlag(args, "--points");
  options.points = wantPoints;
  const auto geometry = TakeRoiGeometry(args, err);
  // A leftover word starting with "--" is an option that nothing above recognised.
  if (!geometry || args.size() != 1 || args[0].starts_with("--")) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];

  ColorimetryTables tables;
  // Colour tables are loaded only when colour is wanted, so --no-colour works without them.
  if (options.colour && !LoadTablesOrReport(tables, files, err)) return 1;
  const auto image = OpenImageOrReport(file, err);
  if (!image) return 1;
  const RoiImageGeometry g = RoiGeometryOf(*image);
  const auto roi = MakeRoiOrReport(*geometry, g, err);
  if (!roi) return 1;
  RoiStatistics st;
  std::string why;
  if (!EvaluateRoi(*image, *roi, options, tables, st, &why)) {
    err << why << "\n";
    return 1;
  }

  JsonWriter json;
  json.BeginObject();
  json.Key("x0").Int(roi->x0);
  json.Key("y0").Int(roi->y0);
  json.Key("x1").Int(roi->x1);
  json.Key("y1").Int(roi->y1);
  json.Key("shape").Int(roi->shape);
  json.Key("maskPixels").Int(static_cast<std::int64_t>(roi->MaskPixels()));
  json.Key("n").Int(static_cast<std::int64_t>(st.n));
  // The row name is built as for the first row of the grid, from the file name without its folders
  // and the millimetre-per-pixel scale.
  json.Key("name").String(RoiRowName(1, FileNameOnly(file), *roi, g.mmPerPixelX, g.mmPerPixelY));
  json.Key("mean");
  // With no pixels counted, the mean is written as JSON null instead of an array.
  if (st.n == 0) json.Null();
  else json.FloatArray(st.mean);
  // Each colour key is still written when there is no colour, but with a null value, so every
  // output has the same keys.
  const bool colour = st.hasColour;
  auto colourKey = [&](const char* key, float v) {
    json.Key(key);
    if (colour) json.Float(v);
    else json.Null();
  };
  colourKey("L", st.colour.L);
  colourKey("a", st.colour.a);
  colourKey("b", st.colour.b);
  colourKey("x", st.colour.x);
  colourKey("y", st.colour.y);
  colourKey("Y", st.colour.Y);
  json.Key("rgb");
  if (colour) json.BeginArray().Int(st.colour.colour.red).Int(st.colour.colour.green).Int(st.colour.colour.blue).EndArray();
  else json.Null();
  // Writes std, min and max as three-number arrays in that order, or null for each when there is
  // no colour.
  for (auto [key, v] : {std::pair{"std", &st.stdDev}, std::pair{"min", &st.minimum}, std::pair{"max", &st.maximum}}) {
    json.Key(key);
    if (colour) LabArray(json, *v);
    else json.Null();
  }
  // Each point is written as [a, b, z, [red, green, blue]].
  if (wantPoints) {
    json.Key("points").BeginArray();
    for (const RoiPoint& p : st.points) {
      json.BeginArray().Float(p.a).Float(p.b).Float(p.z);
      json.BeginArray().Int(p.colour.red).Int(p.colour.green).Int(p.colour.blue).EndArray();
      json.EndArray();
    }
    json.EndArray();
  }
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"roi", kUsage, RunRoi}};

}  // namespace
}  // namespace orv::cli
