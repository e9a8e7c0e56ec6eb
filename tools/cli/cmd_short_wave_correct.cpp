// orvalen-cli short-wave-correct IN OUT [--first NM] [--degree 1..5] [--no-smooth] [--full]
// The image window's short-wave correction with the given settings (450 nm, degree 2, smoothing on, full spectrum
// off when not given): writes the corrected counts image to OUT with the extension ".sif" and prints
// {"file", "k", "x"}: the file written, the first band kept from the fit on and the fit points' wavelengths.
#include <cmath>
#include <ostream>
#include <string>

#include "cli/cli_support.h"
#include "colour/shortwave_correction.h"
#include "common/json_writer.h"
#include "common/number_format.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "short-wave-correct IN OUT [--first NM] [--degree 1..5] [--no-smooth] [--full]";

int RunShortWaveCorrect(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  ShortWaveSettings settings;
  std::string firstText, degreeText;
  if (TakeOption(args, "--first", firstText)) {
    const auto first = ParseFloat(firstText);
    if (!first || !(std::fabs(*first) < 1e6)) {
      err << "--first: a wavelength in nm, not " << firstText << "\n";
      return 2;
    }
    settings.firstWavelength = static_cast<float>(*first);
  }
  if (TakeOption(args, "--degree", degreeText)) {
    const auto degree = ParseInt(degreeText);
    if (!degree || *degree < 1 || *degree > 5) {
      err << "--degree: 1 to 5, not " << degreeText << "\n";
      return 2;
    }
    settings.curveDegree = *degree;
  }
  settings.smooth = !TakeFlag(args, "--no-smooth");
  settings.fullSpectrum = TakeFlag(args, "--full");
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0].front() == '-' || args[1].front() == '-') {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const auto image = OpenImageOrReport(args[0], err);
  if (!image) return 1;
  const ShortWaveResult result = CorrectShortWave(*image, settings, args[1]);
  if (!result.ok) {
    err << result.message << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("file").String(result.file.string());
  json.Key("k").Int(result.k);
  json.Key("x").BeginArray();
  for (double x : result.x) json.Double(x);
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"short-wave-correct", kUsage, RunShortWaveCorrect}};

}  // namespace
}  // namespace orv::cli
