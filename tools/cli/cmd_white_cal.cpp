// orvalen-cli white-cal FILE G [--edge-included] [--reflectance-limit X] [--refcoeff F] [--out F]: a white
// calibration on a region; reads refcoeff.ccf and writes whitecoeff.ccf, by default in the program folder.
#include <ostream>

#include "cli/cli_support.h"
#include "cli/roi_args.h"
#include "common/json_writer.h"
#include "image/white_calibration.h"
#include "platform/platform.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "white-cal FILE (--rect|--ellipse S0,L0,S1,L1 | --square|--circle R S,L | --auto L,T,R,B) [--edge-included] "
    "[--reflectance-limit X] [--refcoeff F] [--out F]";

// Options are taken out first and the ROI geometry next, so exactly FILE should remain. Any
// leftover word starting with "--" is an option that was not recognised, and is reported as a
// usage error.
int RunWhiteCal(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  bool edgeIncluded = false;
  if (!TakeEvaluationOptions(args, edgeIncluded, err)) return 2;
  std::string refCoeff, outFile;
  const bool hasRef = TakeOption(args, "--refcoeff", refCoeff);
  const bool hasOut = TakeOption(args, "--out", outFile);
  const auto geometry = TakeRoiGeometry(args, err);
  if (!geometry || args.size() != 1 || args[0].starts_with("--")) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  // --refcoeff and --out each override only their own file. Whichever is not given falls back to
  // its fixed name in the program folder.
  const std::filesystem::path folder = ProgramFolder();
  const std::filesystem::path refPath = hasRef ? std::filesystem::path(refCoeff) : folder / kRefCoeffFileName;
  const std::filesystem::path outPath = hasOut ? std::filesystem::path(outFile) : folder / kWhiteCoeffFileName;

  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  // The ROI is checked against the image's own size; MakeRoiOrReport writes the message when it
  // does not fit.
  const auto roi = MakeRoiOrReport(*geometry, RoiGeometryOf(*image), err);
  if (!roi) return 1;
  const WhiteCalibrationResult r = RunWhiteCalibration(*image, *roi, edgeIncluded, refPath, outPath);
  // RunWhiteCalibration signals failure by a non-empty error, not by a status code.
  if (!r.error.empty()) {
    err << r.error << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("n").Int(static_cast<std::int64_t>(r.n));
  json.Key("mean").FloatArray(r.mean);
  json.Key("coefficients").FloatArray(r.coefficients);
  json.Key("file").String(r.written.string());
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"white-cal", kUsage, RunWhiteCal}};

}  // namespace
}  // namespace orv::cli
