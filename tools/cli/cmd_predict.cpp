// orvalen-cli predict FILE S L [--engine kq|ev|ev2] [--calibration F] [--kq-axis F,L,S]: classifies one pixel with
// a prediction engine, as a click on the pixel does: the image is prepared for the engine, the pixel's spectrum
// handed over (copied, or resampled onto the engine axis) and classified.
#include <ostream>

#include "cli/cli_support.h"
#include "cli/engine_options.h"
#include "common/json_writer.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "predict FILE S L [--engine kq|ev|ev2] [--calibration F] [--kq-axis F,L,S]";

void DoubleArray(JsonWriter& json, const std::vector<double>& values) {
  json.BeginArray();
  for (const double v : values) json.Double(v);  // a value that is not finite is written as null
  json.EndArray();
}

int RunPredict(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  EngineOptions options;
  if (!TakeEngineOptions(args, options, err)) return 2;
  if (args.size() != 3) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];
  const auto pixel = ParsePixel("predict", args[1], args[2], err);
  if (!pixel) return 2;
  const auto image = OpenImageOrReport(file, err);
  if (!image) return 1;
  if (!PixelInsideOrReport(*image, *pixel, err)) return 1;
  const auto engine = OpenEngine(options, err);
  if (!engine->engineReady()) return 1;
  std::string why;
  if (!engine->SetupImageElaboration(*image, &why)) {
    err << why << "\n";
    return 1;
  }
  std::vector<float> spectrum(static_cast<std::size_t>(image->bands()));
  bool overRange = false;
  if (!image->ReadSpectrum(pixel->s, pixel->l, spectrum, overRange)) {
    ReportUnreadablePixel(*pixel, file, err);
    return 1;
  }
  engine->SetSpectralLine(spectrum);
  const EnginePrediction p = engine->Predict();

  JsonWriter json;
  json.BeginObject();
  json.Key("class").Int(p.bestClass);
  json.Key("value");
  if (p.bestClass >= 0)
    json.Double(p.value);
  else
    json.Null();
  json.Key("outputs");
  DoubleArray(json, p.outputs);
  json.Key("normalized");
  if (engine->family() == EngineFamily::kKq && !p.normalized.empty())
    DoubleArray(json, p.normalized);
  else
    json.Null();
  json.Key("resampled").Bool(engine->lineResampled());
  json.Key("engineAxis");
  DoubleArray(json, engine->engineAxis());
  json.Key("spectralLine");
  DoubleArray(json, engine->spectralLine());
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"predict", kUsage, RunPredict}};

}  // namespace
}  // namespace orv::cli
