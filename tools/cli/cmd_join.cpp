// orvalen-cli join OUT.sch FILE X Y FILE X Y [...]
// Opens the images, joins them in the order given with those top-left points (the pixel of each on the common
// origin) and writes the container: the members as OUT0.sif, OUT1.sif, ... beside the header, then the header.
// Prints {"header", "files"}.
#include <ostream>
#include <string>

#include "cli/cli_support.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "sif/sif_container.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "join OUT.sch FILE X Y FILE X Y [...]";
constexpr char kTooFewText[] = "Cannot link less than 2 sif!";

int RunJoin(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 4 || (args.size() - 1) % 3 != 0 || args[0].empty()) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  struct Entry {
    std::string file;
    int x, y;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 1; i < args.size(); i += 3) {
    const auto x = ParseInt(args[i + 1]);
    const auto y = ParseInt(args[i + 2]);
    if (!x || !y) {
      err << "join: the top-left point of " << args[i] << " must be two whole numbers\n";
      return 2;
    }
    if (*x == -1 || *y == -1) {
      // A header reads -1 as a missing point, so such a container could never be opened again.
      err << "join: the top-left point of " << args[i] << " cannot have a coordinate of -1\n";
      return 1;
    }
    entries.push_back({args[i], *x, *y});
  }
  if (entries.size() < 2) {
    err << kTooFewText << "\n";
    return 1;
  }
  TSifContainer c;
  for (const Entry& e : entries) {
    auto image = OpenImageOrReport(e.file, err);
    if (!image) return 1;
    c.AddOwnedMember(std::move(image), e.file);
    c.SetOrigin(c.MemberCount() - 1, e.x, e.y);
  }
  const auto written = c.Write(args[0]);
  if (!written.ok) {
    err << written.message << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("header").String(written.header.string());
  json.Key("files").BeginArray();
  for (const auto& f : written.files) json.String(f.string());
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"join", kUsage, RunJoin}};

}  // namespace
}  // namespace orv::cli
