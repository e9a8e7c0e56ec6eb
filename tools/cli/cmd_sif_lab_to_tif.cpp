// orvalen-cli sif-lab-to-tif IN OUT: the "Sif to Tif Converter" on the command line. Converts an L*a*b* spectral
// image file to an L*a*b* TIFF named OUT as given, and prints the file, the image's size and the lines the
// converter reported its progress at.
#include <ostream>
#include <vector>

#include "cli/command.h"
#include "common/json_writer.h"
#include "image/sif_lab_to_tif.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "sif-lab-to-tif IN OUT";

class ProgressLines final : public SifLabProgress {
 public:
  void OnMaximum(int) override {}
  void OnLine(int line) override { lines.push_back(line); }
  std::vector<int> lines;
};

int RunSifLabToTif(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0].starts_with("--") ||
      args[1].starts_with("--")) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  ProgressLines progress;
  const SifLabToTifResult result = ConvertSifLabToTif(args[0], args[1], &progress);
  if (!result.ok) {
    err << result.message << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("file").String(result.file.string());
  json.Key("lines").Int(result.lines);
  json.Key("samples").Int(result.samples);
  json.Key("progress").IntArray(std::span<const int>(progress.lines));
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"sif-lab-to-tif", kUsage, RunSifLabToTif}};

}  // namespace
}  // namespace orv::cli
