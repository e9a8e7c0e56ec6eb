// orvalen-cli pattern calibration|profiling FILE [--zone R0,C0,R1,C1]: a test-chart description as read, and the
// working pattern of a zone.
// orvalen-cli squares calibration|profiling PATTERN X0 Y0 X Y [--zone ...] [--image FILE.sif] [--bands F,L]:
// the measuring squares of a marking from (X0, Y0) to (X, Y), measured on the image when one is given.
#include <ostream>

#include "cli/chart_args.h"
#include "cli/cli_support.h"
#include "cli/roi_args.h"
#include "inkjet/chart_squares.h"
#include "inkjet/curves.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

// Printed after "usage: orvalen-cli " whenever RunPattern rejects its arguments, and registered
// with the command at the end of the file.
constexpr char kPatternUsage[] = "pattern calibration|profiling FILE [--zone R0,C0,R1,C1]";
// "[table options]" stands for the colorimetry table options that RunSquares takes with
// TakeTableOptions; they only matter together with --image.
constexpr char kSquaresUsage[] =
    "squares calibration|profiling PATTERN X0 Y0 X Y [--zone R0,C0,R1,C1] [--image FILE.sif] [--bands F,L] "
    "[table options]";

// Writes one block as a complete JSON object: its height, width and n, then one {x, y, cv} object
// per field in stored order, so the caller writes only the key before it.
void WriteFieldBlock(JsonWriter& json, const TPatternFieldBlock& b) {
  json.BeginObject();
  json.Key("height").Int(b.Height);
  json.Key("width").Int(b.Width);
  json.Key("n").Int(b.NLevels);
  json.Key("fields").BeginArray();
  for (const TPatternInfo& f : b.fields) {
    json.BeginObject();
    json.Key("x").Int(f.X);
    json.Key("y").Int(f.Y);
    json.Key("cv").Float(f.CV);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

// Opens the top-level object and leaves it open after "references"; RunPattern closes it right
// after the call. mmx and mmy are written as integers here, unlike the doubles of the profiling
// form.
void WriteCalibration(JsonWriter& json, const TPatternProfiles& p) {
  json.BeginObject();
  json.Key("firm").Int(p.Firm);
  json.Key("version").Int(p.Version);
  json.Key("description").String(p.Description);
  json.Key("mmx").Int(p.mmx);
  json.Key("mmy").Int(p.mmy);
  json.Key("levels");
  WriteFieldBlock(json, p.levels);
  json.Key("references");
  WriteFieldBlock(json, p.references);
}

// Writes key/value pairs only, with no enclosing object, so the same code fills both the top-level
// object and the nested "working" object; the caller must open and close the object around it.
void WriteProfilingFields(JsonWriter& json, const TPatternProfilesT& p) {
  json.Key("firm").Int(p.Firm);
  json.Key("version").Int(p.Version);
  json.Key("description").String(p.Description);
  json.Key("mmx").Double(p.mmx);
  json.Key("mmy").Double(p.mmy);
  json.Key("height").Double(p.Height);
  json.Key("width").Double(p.Width);
  json.Key("nPatches").Int(p.NPatches);
  json.Key("nRows").Int(p.NRows);
  json.Key("nColumns").Int(p.NColumns);
  json.Key("patches").BeginArray();
  for (const TPatternInfoT& f : p.patches) {
    json.BeginObject();
    json.Key("x").Double(f.X);
    json.Key("y").Double(f.Y);
    json.Key("row").Int(f.Row);
    json.Key("column").Int(f.Column);
    json.EndObject();
  }
  json.EndArray();
}

// kNone covers both an unknown first word and a wrong argument count, so each command needs a
// single check for both.
enum class Kind { kNone, kCalibration, kProfiling };
Kind ParseKind(const std::string& s) {
  if (s == "calibration") return Kind::kCalibration;
  if (s == "profiling") return Kind::kProfiling;
  return Kind::kNone;
}

// The working pattern: the loaded one, or the zone's when "--zone" was given. nullopt after the message.
std::optional<TPatternProfilesT> WorkingOrReport(const TPatternProfilesT& loaded,
                                                 const std::optional<std::array<std::string, 4>>& zoneText,
                                                 std::optional<PatternZone>& zone, std::ostream& err) {
  // Without --zone the loaded pattern is returned unchanged and `zone` is left as the caller set
  // it (empty), so no zone keys are written.
  if (!zoneText) return loaded;
  // `zone` is an out-parameter: the corners are checked against the loaded pattern, and the caller
  // writes them to the JSON.
  zone = ParsePatternZone((*zoneText)[0], (*zoneText)[1], (*zoneText)[2], (*zoneText)[3], loaded);
  if (!zone) {
    // Corners that are well formed but outside the pattern end the run with exit 1, not with the
    // usage text.
    err << kParameterOutOfRange << "\n";
    return std::nullopt;
  }
  return BuildWorkingPattern(loaded, *zone);
}

// "--zone" split into its four texts; `bad` when given but malformed.
std::optional<std::array<std::string, 4>> TakeZone(Args& args, bool& given, bool& bad) {
  std::string text;
  // `given` tells whether --zone appeared at all. A well-formed --zone is still refused later for
  // calibration patterns.
  given = TakeValue(args, "--zone", text);
  // Reset before the early return, so the caller sees false when the option is absent.
  bad = false;
  if (!given) return std::nullopt;
  auto parts = SplitZone(text);
  // A present but malformed text returns nullopt with `bad` set; callers answer it with the usage
  // text and exit 2.
  bad = !parts;
  return parts;
}

// Exit codes: 2 for usage errors, 1 when the pattern or the zone is refused, and 0 after one JSON
// line on `out`.
int RunPattern(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  bool zoneGiven = false, zoneBad = false;
  const auto zoneText = TakeZone(args, zoneGiven, zoneBad);
  DropOptionsEnd(args);
  // Exactly two positional arguments must remain, the kind and the file; any other count becomes
  // kNone.
  const Kind kind = args.size() == 2 ? ParseKind(args[0]) : Kind::kNone;
  // --zone applies only to profiling patterns, so giving it with calibration is a usage error.
  if (kind == Kind::kNone || zoneBad || (zoneGiven && kind == Kind::kCalibration)) {
    err << "usage: orvalen-cli " << kPatternUsage << "\n";
    return 2;
  }
  JsonWriter json;
  if (kind == Kind::kCalibration) {
    TPatternProfiles p;
    if (!LoadPatternOrReport(p, args[1], err)) return 1;
    WriteCalibration(json, p);
    json.EndObject();
  } else {
    TPatternProfilesT p;
    if (!LoadPatternOrReport(p, args[1], err)) return 1;
    std::optional<PatternZone> zone;
    const auto working = WorkingOrReport(p, zoneText, zone, err);
    if (!working) return 1;
    json.BeginObject();
    // The loaded pattern is always written at the top level. "zone" ([topRow, leftColumn,
    // bottomRow, rightColumn]) and "working" are added only when --zone was given.
    WriteProfilingFields(json, p);
    if (zone) {
      json.Key("zone").BeginArray().Int(zone->topRow).Int(zone->leftColumn).Int(zone->bottomRow).Int(
          zone->rightColumn).EndArray();
      json.Key("working").BeginObject();
      WriteProfilingFields(json, *working);
      json.EndObject();
    }
    json.EndObject();
  }
  // Every failure returns before this line, so `out` receives either one complete JSON line or
  // nothing.
  out << json.str() << "\n";
  return 0;
}

// One instance is shared by all squares of a run. readFailed collects read failures across every
// square.
struct MeasureOptions {
  const ColorimetryTables* tables = nullptr;  // set when an image is given
  // The default band range, replaced by the two values of --bands when that option is given.
  int firstBand = kCurveFirstBand;
  int lastBand = kCurveLastBand;
  bool readFailed = false;  // a pixel could not be read: the means are short of it
};

// BeginSquare opens the square's object, and this function closes it. Measurements are added only
// when tables were loaded (an image was given) and the square carries an image. For a Lab image,
// meanReflectance is null and the band range is unused.
void WriteMeasuredSquare(JsonWriter& json, TLevelSquareS s, MeasureOptions& m) {
  BeginSquare(json, s);
  if (m.tables && s.image) {
    json.Key("n").Int(s.SampledCount());
    json.Key("meanLightness").Float(s.MeanLightness(*m.tables));
    json.Key("meanReflectance");
    if (s.image->isLab())
      json.Null();
    else
      json.Float(s.MeanReflectance(m.firstBand, m.lastBand));
    const SpectrumLab lab = s.MeanSpectrumLab(*m.tables);
    json.Key("lab").BeginArray().Float(lab.lab.L).Float(lab.lab.a).Float(lab.lab.b).EndArray();
    // The OR keeps the flag set once any square failed, so a single bad read turns the whole run
    // into exit 1.
    m.readFailed = m.readFailed || s.readFailed;
  }
  json.EndObject();
}

int RunSquares(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  const TableFileChoice tableFiles = TakeTableOptions(args);
  bool zoneGiven = false, zoneBad = false;
  const auto zoneText = TakeZone(args, zoneGiven, zoneBad);
  std::string imageFile, bandsText;
  const bool withImage = TakeValue(args, "--image", imageFile);
  const bool bandsGiven = TakeValue(args, "--bands", bandsText);
  DropOptionsEnd(args);
  // Six positional arguments: the kind, the pattern file, and the X0 Y0 X Y of the marking.
  const Kind kind = args.size() == 6 ? ParseKind(args[0]) : Kind::kNone;
  // The four drag coordinates are read starting at args[2], after the kind and the file.
  const auto drag = ParseDrag(args, 2);
  // Without --bands the curve defaults are used; with it, ParseIntList is asked for exactly two
  // values, first and last.
  const auto bands = bandsGiven ? ParseIntList(bandsText, 2) : std::optional<std::vector<int>>(std::vector<int>{kCurveFirstBand, kCurveLastBand});
  // All syntax errors exit 2 before any file is opened.
  if (kind == Kind::kNone || !drag || zoneBad || !bands || (zoneGiven && kind == Kind::kCalibration)) {
    err << "usage: orvalen-cli " << kSquaresUsage << "\n";
    return 2;
  }
  const bool isCalibration = kind == Kind::kCalibration;
  // Patterns first: a refused pattern needs no image.
  TPatternProfiles calibration;
  TPatternProfilesT loaded;
  std::optional<TPatternProfilesT> working;
  if (isCalibration) {
    if (!LoadPatternOrReport(calibration, args[1], err)) return 1;
  } else {
    if (!LoadPatternOrReport(loaded, args[1], err)) return 1;
    std::optional<PatternZone> zone;
    working = WorkingOrReport(loaded, zoneText, zone, err);
    if (!working) return 1;
  }
  // Without --image this stays null, and the placing functions receive nullptr.
  std::unique_ptr<SpectralImage> image;
  ColorimetryTables tables;
  MeasureOptions m;
  m.firstBand = (*bands)[0];
  m.lastBand = (*bands)[1];
  if (withImage) {
    image = OpenImageOrReport(imageFile, err);
    if (!image) return 1;
    // The tables are loaded only with an image. `m.tables` points at the local `tables`, which
    // lives until the output is written.
    if (!LoadTablesOrReport(tables, tableFiles, err)) return 1;
    m.tables = &tables;
  }

  JsonWriter json;
  json.BeginObject();
  if (isCalibration) {
    // `placed` is nullopt when the squares cannot be placed: "placed" becomes false, "squares"
    // stays empty, and masstone and background are null.
    const auto placed = PlaceCalibrationSquares(calibration, image.get(), drag->x0, drag->y0, drag->x, drag->y);
    // The scale comes only from the drag and the pattern's mmx/mmy, so it is written even when
    // placement failed.
    const MarkingScale scale =
        ComputeMarkingScale(drag->x0, drag->y0, drag->x, drag->y, calibration.mmx, calibration.mmy);
    json.Key("sx").Double(scale.sx);
    json.Key("sy").Double(scale.sy);
    json.Key("placed").Bool(placed.has_value());
    json.Key("squares").BeginArray();
    if (placed)
      for (const TLevelSquareS& s : placed->levels) WriteMeasuredSquare(json, s, m);
    json.EndArray();
    json.Key("masstone");
    if (placed && placed->masstone)
      WriteMeasuredSquare(json, *placed->masstone, m);
    else
      json.Null();
    json.Key("background");
    if (placed && placed->background)
      WriteMeasuredSquare(json, *placed->background, m);
    else
      json.Null();
  } else {
    // Uses the working pattern, which is the zone's when --zone was given.
    const auto placed = PlacePatchSquares(*working, image.get(), drag->x0, drag->y0, drag->x, drag->y);
    const MarkingScale scale = ComputeMarkingScale(drag->x0, drag->y0, drag->x, drag->y, working->mmx, working->mmy);
    json.Key("sx").Double(scale.sx);
    json.Key("sy").Double(scale.sy);
    json.Key("placed").Bool(placed.has_value());
    json.Key("squares").BeginArray();
    if (placed)
      for (const TLevelSquareS& s : placed->patches) WriteMeasuredSquare(json, s, m);
    json.EndArray();
    // Profiling output keeps the calibration keys, with masstone and background always null.
    json.Key("masstone").Null();
    json.Key("background").Null();
  }
  json.EndObject();
  // A failed pixel read discards the built JSON: only the message naming the image goes to `err`,
  // and the run exits 1.
  if (m.readFailed) {
    err << kUnreadablePixelsError << " (" << imageFile << ")\n";
    return 1;
  }
  out << json.str() << "\n";
  return 0;
}

// These namespace-scope objects register both commands when they are constructed.
CommandRegistrar regPattern{{"pattern", kPatternUsage, RunPattern}};
CommandRegistrar regSquares{{"squares", kSquaresUsage, RunSquares}};

}  // namespace
}  // namespace orv::cli
