// orvalen-cli engine-info [--engine kq|ev|ev2] [--calibration F] [--kq-axis F,L,S]: loads a prediction engine and
// its calibration from the program folder and tells what it reports. Exit 0 only when the engine is ready.
#include <ostream>

#include "cli/engine_options.h"
#include "common/json_writer.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "engine-info [--engine kq|ev|ev2] [--calibration F] [--kq-axis F,L,S]";

int RunEngineInfo(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  EngineOptions options;
  if (!TakeEngineOptions(args, options, err)) return 2;
  if (!args.empty()) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  std::optional<std::int32_t> status;
  const auto engine = OpenEngine(options, err, &status);
  const std::filesystem::path library =
      engine->programFolder() / std::string(kEngineChoices[static_cast<std::size_t>(options.item)].library);

  JsonWriter json;
  json.BeginObject();
  json.Key("library").String(library.string());
  json.Key("calibration").String(CalibrationPathOf(options, engine->programFolder()).string());
  json.Key("status");
  if (status)
    json.Int(*status);
  else
    json.Null();
  json.Key("ready").Bool(engine->engineReady());
  json.Key("classCount").Int(engine->classCount());
  json.Key("classNames").BeginArray();
  for (const std::string& name : engine->classNames()) json.String(name);
  json.EndArray();
  json.Key("axis");
  if (engine->axisLength() > 0) {
    json.BeginArray();
    json.Double(engine->axisMin()).Double(engine->axisMax()).Double(engine->axisStep());
    json.EndArray();
  } else {
    json.Null();
  }
  json.Key("axisLength").Int(engine->axisLength());
  json.EndObject();
  out << json.str() << "\n";
  return engine->engineReady() ? 0 : 1;
}

CommandRegistrar reg{{"engine-info", kUsage, RunEngineInfo}};

}  // namespace
}  // namespace orv::cli
