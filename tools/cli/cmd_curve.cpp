// orvalen-cli curve monotone|smooth|correct --x X,.. --y Y,.. [--half-width A] [--masstone M --background B]:
// the corrections of a measured curve.
// orvalen-cli pattern-curve FILE.sif CALIB.xml X0 Y0 X Y [--mode 0|1|2] [--save-crv OUT]: "Elaborate Pattern" on
// a calibration pattern marked from (X0, Y0) to (X, Y), optionally saved as a reference curve.
// orvalen-cli tone-curve ACQUIRED.crv REFERENCE.crv [--points N] [--version V] [--rescale] [--out OUT]: the
// tone curve and Photoshop control points from an acquired curve (as stored) and a reference.
#include <cmath>
#include <limits>
#include <ostream>

#include "cli/chart_args.h"
#include "cli/cli_support.h"
#include "inkjet/acv_file.h"
#include "inkjet/crv_file.h"
#include "inkjet/curves.h"

namespace orv::cli {
namespace {

// Usage text shared by the error message below and the registrar at the bottom, so help and errors
// show the same line.
constexpr char kCurveUsage[] =
    "curve monotone|smooth|correct --x X,... --y Y,... [--half-width A] [--masstone M --background B]";
constexpr char kPatternCurveUsage[] =
    "pattern-curve FILE.sif CALIB.xml X0 Y0 X Y [--mode 0|1|2] [--save-crv OUT] [table options]";
constexpr char kToneCurveUsage[] =
    "tone-curve ACQUIRED.crv REFERENCE.crv [--points N] [--version V] [--rescale] [--out OUT]";

// Upper bound of --half-width. The lower bound is 1, and both are checked in RunCurve and echoed
// in its usage message.
constexpr int kMaxHalfWidth = 100;

// Narrows ParseFloat's double to float and refuses magnitudes a float cannot hold, so 1e39 or an
// infinity gives no value instead of an overflowing cast.
std::optional<float> ParseFloat32(std::string_view text) {
  const auto v = ParseFloat(text);
  if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(*v);
}

// Splits on commas and parses each piece with ParseFloat32. One piece that fails rejects the whole
// list. "0,0.5,1" gives {0, 0.5, 1}, and a text with no comma gives one value.
std::optional<std::vector<float>> ParseFloatList(const std::string& text) {
  std::vector<float> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // The last piece runs to the end of the text, and every other piece stops just before its
    // comma.
    const auto v = ParseFloat32(std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos
                                                                                                 : comma - start));
    if (!v) return std::nullopt;
    values.push_back(*v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

// Writes the points as an array of [x, y] pairs.
void WritePoints(JsonWriter& json, const TPuntoArray& pts) {
  json.BeginArray();
  for (const TPunto& p : pts) json.BeginArray().Float(p.x).Float(p.y).EndArray();
  json.EndArray();
}

// Options are taken out of a copy first, so what remains must be exactly the operation word. Usage
// problems exit 2, bad curve data exits 1, and success prints x, y and masstone as JSON.
int RunCurve(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string xText, yText, aText, mText, bText;
  const bool hasX = TakeValue(args, "--x", xText);
  const bool hasY = TakeValue(args, "--y", yText);
  const bool hasA = TakeValue(args, "--half-width", aText);
  const bool hasM = TakeValue(args, "--masstone", mText);
  const bool hasB = TakeValue(args, "--background", bText);
  DropOptionsEnd(args);
  const std::string op = args.size() == 1 ? args[0] : std::string();
  const auto xs = hasX ? ParseFloatList(xText) : std::nullopt;
  const auto ys = hasY ? ParseFloatList(yText) : std::nullopt;
  // The half-width defaults to 2 when --half-width is absent.
  const auto a = hasA ? ParseInt(aText) : std::optional<std::int32_t>(2);
  const auto masstone = hasM ? ParseFloat32(mText) : std::nullopt;
  const auto background = hasB ? ParseFloat32(bText) : std::nullopt;
  const bool known = op == "monotone" || op == "smooth" || op == "correct";
  // A given --masstone or --background must parse even for monotone and smooth, while correct
  // needs both of them.
  if (!known || !xs || !ys || !a || *a < 1 || *a > kMaxHalfWidth || (hasM && !masstone) || (hasB && !background) ||
      (op == "correct" && (!masstone || !background))) {
    err << "usage: orvalen-cli " << kCurveUsage << " (A from 1 to " << kMaxHalfWidth << ")\n";
    return 2;
  }
  // Example: --x 0,1,2 --y 0,0.5 stops here, with three x values and two y values.
  if (xs->size() != ys->size() || xs->size() < 2) {
    err << "The curve needs as many x as y values, at least two\n";
    return 1;
  }
  // Written as a negated > so that a NaN x, which compares false, is refused along with equal or
  // falling steps. For example, 0,1,1 stops at the second pair.
  for (std::size_t i = 1; i < xs->size(); ++i)
    if (!((*xs)[i] > (*xs)[i - 1])) {
      err << "The x values must increase from point to point\n";
      return 1;
    }
  TPuntoArray pts;
  for (std::size_t i = 0; i < xs->size(); ++i) pts.push_back({(*xs)[i], (*ys)[i]});
  // The output reports this copy, so a masstone given with monotone or smooth is echoed unchanged,
  // and an absent one prints as null.
  std::optional<float> m = masstone;
  if (op == "monotone") {
    MakeMonotone(pts);
  } else if (op == "smooth") {
    // Only smooth and correct use the half-width. Monotone ignores it.
    SmoothCurve(pts, *a);
  } else {
    // The check above lets correct reach this point only with both masstone and background
    // present.
    CorrectCurve(pts, *m, *background, CurveCorrection{true, true, *a});
  }
  // The output lists x and y as two parallel arrays, in point order after the operation.
  JsonWriter json;
  json.BeginObject();
  json.Key("x").BeginArray();
  for (const TPunto& p : pts) json.Float(p.x);
  json.EndArray();
  json.Key("y").BeginArray();
  for (const TPunto& p : pts) json.Float(p.y);
  json.EndArray();
  json.Key("masstone");
  if (m)
    json.Float(*m);
  else
    json.Null();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// Expects FILE.sif CALIB.xml X0 Y0 X Y once the table options, --mode and --save-crv are taken
// out. ParseDrag reads the four coordinates starting at position 2.
int RunPatternCurve(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  const TableFileChoice tableFiles = TakeTableOptions(args);
  std::string modeText, crvOut;
  const bool hasMode = TakeValue(args, "--mode", modeText);
  const bool save = TakeValue(args, "--save-crv", crvOut);
  DropOptionsEnd(args);
  const auto drag = args.size() == 6 ? ParseDrag(args, 2) : std::nullopt;
  // Mode defaults to 0 and must lie in [0, kCurveModeCount) before it is cast to CurveMode below.
  const auto mode = hasMode ? ParseInt(modeText) : std::optional<std::int32_t>(0);
  // An empty --save-crv value counts as a usage error (exit 2) rather than a failed save.
  if (!drag || !mode || *mode < 0 || *mode >= kCurveModeCount || (save && crvOut.empty())) {
    err << "usage: orvalen-cli " << kPatternCurveUsage << "\n";
    return 2;
  }
  TPatternProfiles pattern;
  // The pattern is loaded and checked for levels before the image and the tables are read, so a
  // bad calibration file fails first.
  if (!LoadPatternOrReport(pattern, args[1], err)) return 1;
  if (pattern.levels.NLevels == 0) {
    err << args[1] << ": the calibration pattern has no levels\n";
    return 1;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  ColorimetryTables tables;
  if (!LoadTablesOrReport(tables, tableFiles, err)) return 1;
  // The squares are placed from the marked rectangle. No result means the marking ran left of or
  // above its start.
  const auto squares = PlaceCalibrationSquares(pattern, image.get(), drag->x0, drag->y0, drag->x, drag->y);
  if (!squares) {
    err << kNoLevelSquaresError << ": the marking must end right of and below its start\n";
    return 1;
  }
  const PatternAnalysisResult r = AnalysePattern(*squares, static_cast<CurveMode>(*mode), tables);
  if (!r.analysis) {
    err << r.error << "\n";
    return 1;
  }
  const PatternAnalysis& an = *r.analysis;
  // The curve is saved before any JSON is printed, so a failed save leaves stdout empty and exits
  // 1.
  if (save) {
    std::string why;
    // The saved set carries the analysed curve together with its mode, masstone and background.
    if (!WriteCrvFile(CrvSavePath(crvOut), CurveSet{an.curve, an.mode, an.masstone, an.background}, &why)) {
      err << why << "\n";
      return 1;
    }
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("mode").Int(static_cast<int>(an.mode));
  json.Key("n").Int(an.n);
  // raw and points are both arrays of [x, y] pairs: first the analysed raw points, then the curve
  // that --save-crv writes.
  json.Key("raw");
  WritePoints(json, an.raw);
  json.Key("points");
  WritePoints(json, an.curve);
  json.Key("masstone").Float(an.masstone);
  json.Key("background").Float(an.background);
  // An empty warning prints as null.
  json.Key("warning");
  if (an.warning.empty())
    json.Null();
  else
    json.String(an.warning);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// Reads the acquired curve, then the reference checked against it, builds the control points, and
// optionally writes them as an ACV file before printing.
int RunToneCurve(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string pointsText, versionText, outFile;
  const bool hasPoints = TakeValue(args, "--points", pointsText);
  const bool hasVersion = TakeValue(args, "--version", versionText);
  const bool hasOut = TakeValue(args, "--out", outFile);
  const bool rescale = TakeFlag(args, "--rescale");
  DropOptionsEnd(args);
  // The count defaults to kMaxControlPoints and the version to kDefaultPhotoshopVersion. Both are
  // range-checked just below.
  const auto count = hasPoints ? ParseInt(pointsText) : std::optional<std::int32_t>(kMaxControlPoints);
  const auto version = hasVersion ? ParseInt(versionText) : std::optional<std::int32_t>(kDefaultPhotoshopVersion);
  if (args.size() != 2 || !count || *count < kMinControlPoints || *count > kMaxControlPoints || !version ||
      *version < 1 || *version > 4 || (hasOut && outFile.empty())) {
    err << "usage: orvalen-cli " << kToneCurveUsage << " (N from 3 to 16, V from 1 to 4)\n";
    return 2;
  }
  const CrvParseResult acquired = ReadCrvFile(args[0]);
  if (!acquired.curve) {
    err << args[0] << ": " << acquired.error << "\n";
    return 1;
  }
  // n is the number of stored points less one, so an acquired curve of 17 points gives n = 16.
  const int n = static_cast<int>(acquired.curve->curve.size()) - 1;
  // The reference is read against the acquired curve's mode and its n.
  const CrvParseResult reference = ReadCrvFile(args[1], acquired.curve->mode, n);
  if (!reference.curve) {
    err << args[1] << ": " << reference.error << "\n";
    return 1;
  }
  // Failure is marked by a non-empty error text, not by an empty result.
  const PSControlPointsResult r = CreatePSControlPoints(*acquired.curve, &*reference.curve, *count, rescale);
  if (!r.error.empty()) {
    err << r.error << "\n";
    return 1;
  }
  // The ACV file is written before the JSON, so a failed write prints nothing to stdout.
  if (hasOut) {
    std::string why;
    if (!WriteAcvFile(AcvSavePath(outFile), static_cast<std::uint8_t>(*version), r.points, &why)) {
      err << why << "\n";
      return 1;
    }
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("work");
  WritePoints(json, r.work);
  json.Key("controlPoints").BeginArray();
  // Each control point is printed as [out, in], with the output value first.
  for (const PSControlPoint& p : r.points) json.BeginArray().Int(p.out).Int(p.in).EndArray();
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// These objects register the three commands when the program starts, using the same usage strings
// shown in errors.
CommandRegistrar regCurve{{"curve", kCurveUsage, RunCurve}};
CommandRegistrar regPatternCurve{{"pattern-curve", kPatternCurveUsage, RunPatternCurve}};
CommandRegistrar regToneCurve{{"tone-curve", kToneCurveUsage, RunToneCurve}};

}  // namespace
}  // namespace orv::cli
