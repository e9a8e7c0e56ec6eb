// orvalen-cli make-sample OUT.sif [...]: writes a deterministic synthetic scan (colour chart, grey ramp,
// background) as a spectral image file; with --plastics a near-infrared scan of plastic flakes on a belt.
#include <algorithm>
#include <charconv>
#include <ostream>

#include "cli/command.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "plastic/plastic_sample.h"
#include "sif/synthetic_scan.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "make-sample OUT.sif [--plastics | --version 1.4|1.5|1.6 [--lab] [--on-disk]] [--lines L] [--samples S] "
    "[--bands N] [--first NM] [--step NM] [--seed K]";

// A missing option leaves value at its default and succeeds; only a present value that does not
// parse fails and stops the command.
bool TakeInt(Args& args, std::string_view name, int& value, std::ostream& err) {
  std::string text;
  if (!TakeOption(args, name, text)) return true;
  const auto v = ParseInt(text);
  if (!v) {
    err << name << ": not a whole number: " << text << "\n";
    return false;
  }
  value = *v;
  return true;
}

// Parsed as a double and narrowed to float.
bool TakeFloat(Args& args, std::string_view name, float& value, std::ostream& err) {
  std::string text;
  if (!TakeOption(args, name, text)) return true;
  const auto v = ParseFloat(text);
  if (!v) {
    err << name << ": not a number: " << text << "\n";
    return false;
  }
  value = static_cast<float>(*v);
  return true;
}

// from_chars reads straight into the uint32_t, so a negative value, one above 4294967295
// (result_out_of_range) or trailing text such as "12x", caught by the end check, is refused.
bool TakeSeed(Args& args, std::uint32_t& seed, std::ostream& err) {
  std::string text;
  if (!TakeOption(args, "--seed", text)) return true;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (ec != std::errc() || end != text.data() + text.size()) {
    err << "--seed: a whole number from 0 to 4294967295, not " << text << "\n";
    return false;
  }
  return true;
}

// The plastics scan: 900-1700 nm by default; its JSON adds the rectangles that lie inside reference flakes.
int RunMakePlastics(Args& args, std::ostream& out, std::ostream& err) {
  // Starts from the plastics defaults, so each option overrides only what is given.
  PlasticSampleOptions options;
  if (!TakeInt(args, "--lines", options.lines, err) || !TakeInt(args, "--samples", options.samples, err) ||
      !TakeInt(args, "--bands", options.bands, err) || !TakeFloat(args, "--first", options.firstNm, err) ||
      !TakeFloat(args, "--step", options.stepNm, err) || !TakeSeed(args, options.seed, err))
    return 2;
  // Exactly the output path must be left once the options are taken; a leading '-' means an
  // unknown or misspelled option.
  if (args.size() != 1 || args[0].empty() || args[0].front() == '-') {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  // Validate returns an empty string when the options fit; the range checks are made there, not
  // here.
  if (const std::string problem = PlasticSample::Validate(options); !problem.empty()) {
    err << "make-sample: " << problem << "\n";
    return 2;
  }
  const std::string& path = args[0];
  const PlasticSample scan(options);
  if (scan.Write(path) != SifWriteError::kNone) {
    err << "Cannot write " << path << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("file").String(path);
  // Always reported as 1.6, since this path accepts no --version.
  json.Key("version").Int(kSifVersion16);
  json.Key("lines").Int(options.lines);
  json.Key("samples").Int(options.samples);
  json.Key("bands").Int(options.bands);
  json.Key("dataType").Int(scan.header().dataType);
  json.Key("onDisk").Int(scan.header().onDisk);
  json.Key("references").BeginArray();
  // Each reference region is written as "name:x0,y0,x1,y1".
  for (const TrainingRegion& r : scan.ReferenceRegions())
    json.String(r.name + ":" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
                std::to_string(r.y1));
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

int RunMakeSample(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  // --plastics is taken out first so that the plastics path parses the remaining arguments.
  if (TakeFlag(args, "--plastics")) {
    // A plain token search: these options are refused wherever they appear next to --plastics.
    for (const char* other : {"--version", "--lab", "--on-disk"})
      if (std::find(args.begin(), args.end(), other) != args.end()) {
        err << "make-sample: " << other << " does not go with --plastics\n";
        return 2;
      }
    return RunMakePlastics(args, out, err);
  }
  SyntheticScanOptions options;
  std::string text;
  // With no --version the default in options is kept, and that is the value reported below.
  if (TakeOption(args, "--version", text)) {
    if (text == "1.4")
      options.version = kSifVersion14;
    else if (text == "1.5")
      options.version = kSifVersion15;
    else if (text == "1.6")
      options.version = kSifVersion16;
    else {
      err << "--version: 1.4, 1.5 or 1.6, not " << text << "\n";
      return 2;
    }
  }
  // TakeFlag gives false when the flag is absent, so these two are always set from the arguments.
  options.lab = TakeFlag(args, "--lab");
  options.onDisk = TakeFlag(args, "--on-disk");
  if (!TakeInt(args, "--lines", options.lines, err) || !TakeInt(args, "--samples", options.samples, err) ||
      !TakeInt(args, "--bands", options.bands, err) || !TakeFloat(args, "--first", options.firstNm, err) ||
      !TakeFloat(args, "--step", options.stepNm, err))
    return 2;
  if (!TakeSeed(args, options.seed, err)) return 2;
  if (args.size() != 1 || args[0].empty() || args[0].front() == '-') {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  if (const std::string problem = SyntheticScan::Validate(options); !problem.empty()) {
    err << "make-sample: " << problem << "\n";
    return 2;
  }

  const std::string& path = args[0];
  const SyntheticScan scan(options);
  const SifWriteError error = scan.Write(path);
  if (error != SifWriteError::kNone) {
    err << "Cannot write " << path << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("file").String(path);
  // options.version, not the header, so the output shows the version that was asked for or the
  // default.
  json.Key("version").Int(options.version);
  json.Key("lines").Int(options.lines);
  json.Key("samples").Int(options.samples);
  json.Key("bands").Int(options.bands);
  json.Key("dataType").Int(scan.header().dataType);
  json.Key("onDisk").Int(scan.header().onDisk);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"make-sample", kUsage, RunMakeSample}};

}  // namespace
}  // namespace orv::cli
