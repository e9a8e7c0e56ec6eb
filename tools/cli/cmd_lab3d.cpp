// orvalen-cli lab3d FILE G --view AZ,EL --area W,H [--edge-included] [--reflectance-limit X] [table options]:
// the L*a*b* Graph one region opens with "Show color values" and "Show 3D L*a*b*" on: its title, every point
// where it is drawn in a W x H paint area seen at azimuth AZ and elevation EL, the axes, and the table.
#include <ostream>

#include "cli/cli_support.h"
#include "cli/roi_args.h"
#include "common/json_writer.h"
#include "image/lab_graph.h"
#include "image/readout_text.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "lab3d FILE (--rect|--ellipse S0,L0,S1,L1 | --square|--circle R S,L | --auto L,T,R,B) --view AZ,EL --area W,H "
    "[--edge-included] [--reflectance-limit X] [--observer F] [--illuminant F] [--display F]";
// A paint area larger than any screen is a mistake, not a view.
constexpr int kMaxArea = 100000;

int RunLab3d(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  auto usage = [&] {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  };
  const TableFileChoice files = TakeTableOptions(args);
  RoiEvaluationOptions options;
  options.colour = true;
  options.points = true;
  if (!TakeEvaluationOptions(args, options.edgeIncluded, err)) return 2;
  std::string viewText, areaText;
  if (!TakeOption(args, "--view", viewText)) {
    err << "--view AZ,EL is needed\n";
    return usage();
  }
  if (!TakeOption(args, "--area", areaText)) {
    err << "--area W,H is needed\n";
    return usage();
  }
  const auto view = ParseIntList(viewText, 2);
  if (!view || (*view)[0] < 0 || (*view)[0] > kLabViewMaxAngle || (*view)[1] < 0 || (*view)[1] > kLabViewMaxAngle) {
    err << "--view: two angles of 0 to 90 degrees are needed, AZ,EL\n";
    return 2;
  }
  const auto area = ParseIntList(areaText, 2);
  if (!area || (*area)[0] < 1 || (*area)[1] < 1 || (*area)[0] > kMaxArea || (*area)[1] > kMaxArea) {
    err << "--area: a width and a height of 1 to " << kMaxArea << " pixels are needed, W,H\n";
    return 2;
  }
  const auto geometry = TakeRoiGeometry(args, err);
  if (!geometry || args.size() != 1 || args[0].starts_with("--")) return usage();
  const std::string& file = args[0];

  ColorimetryTables tables;
  if (!LoadTablesOrReport(tables, files, err)) return 1;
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
  if (st.n == 0) {
    err << "No pixel of the region counts: there is no L*a*b* Graph\n";
    return 1;
  }

  const std::string name = FileNameOnly(file);
  const LabView v = MakeLabView((*area)[0], (*area)[1], (*view)[0], (*view)[1]);
  JsonWriter json;
  json.BeginObject();
  json.Key("title").String(LabGraphTitle(1, name));
  json.Key("points").BeginArray();
  for (const RoiPoint& p : st.points) {
    const LabScreenPoint s = ProjectLabPoint(v, p.a, p.b, p.z);
    json.BeginArray().Int(s.x).Int(s.y).Int(LabPointColour(p.colour)).EndArray();
  }
  json.EndArray();
  json.Key("axes").BeginArray();
  for (const LabScreenAxis& a : ProjectLabAxes(v))
    json.BeginArray().String(a.name).Int(a.from.x).Int(a.from.y).Int(a.to.x).Int(a.to.y).EndArray();
  json.EndArray();
  json.Key("table").BeginArray();
  for (const auto& row : MakeLabGraphTable(name, *roi, st, image->bandTable(), image->isLab())) {
    json.BeginArray();
    for (const std::string& cell : row) json.String(cell);
    json.EndArray();
  }
  json.EndArray();
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"lab3d", kUsage, RunLab3d}};

}  // namespace
}  // namespace orv::cli
