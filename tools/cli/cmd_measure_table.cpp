// orvalen-cli measure-table FILE.sif PATTERN.tpm X0 Y0 X Y --out OUT [--table IN.clm] [--zone R0,C0,R1,C1]
// [--reflectance] [table options]: the profiler's steps on a scan: load the pattern (a zeroed table on its
// grid), load the inks from IN, choose the zone, mark the chart from (X0, Y0) to (X, Y), measure the table and
// save it as OUT (extension ".clm").
#include <chrono>
#include <ostream>

#include "cli/chart_args.h"
#include "cli/cli_support.h"
#include "inkjet/profiler.h"
#include "inkjet/table_measure.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] =
    "measure-table FILE.sif PATTERN.tpm X0 Y0 X Y --out OUT [--table IN.clm] [--zone R0,C0,R1,C1] [--reflectance] "
    "[table options]";

int RunMeasureTable(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  const TableFileChoice tableFiles = TakeTableOptions(args);
  std::string outFile, inTable, zoneText;
  const bool hasOut = TakeValue(args, "--out", outFile);
  const bool hasTable = TakeValue(args, "--table", inTable);
  const bool hasZone = TakeValue(args, "--zone", zoneText);
  const bool reflectance = TakeFlag(args, "--reflectance");
  DropOptionsEnd(args);
  const auto drag = args.size() == 6 ? ParseDrag(args, 2) : std::nullopt;
  const auto zoneParts = hasZone ? SplitZone(zoneText) : std::nullopt;
  if (!drag || !hasOut || outFile.empty() || (hasZone && !zoneParts)) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  ColorimetryTables tables;
  if (!LoadTablesOrReport(tables, tableFiles, err)) return 1;

  // LoadPattern: the loaded pattern, a working copy and a zeroed table on its grid.
  TPatternProfilesT loaded;
  if (!LoadPatternOrReport(loaded, args[1], err)) return 1;
  TProfiler profiler;
  profiler.ReplaceTable(TableForPattern(loaded), tables);
  profiler.SetPatternGrid({loaded.NPatches, loaded.NRows, loaded.NColumns});
  profiler.setTableReady(false);

  int load = 0;
  if (hasTable) {
    const TProfiler::LoadOutcome o = profiler.LoadColorTable(inTable, tables);
    if (o.result < 0) {
      if (o.message.empty())
        err << inTable << " is not a colour table: its document element is not PatternTable\n";
      else
        err << o.message << "\n";
      return 1;
    }
    if (!o.warning.empty()) err << "warning: " << o.warning << "\n";
    load = o.result;
  }

  TableMeasurement measured;
  double seconds = 0.0;
  if (profiler.patternLoaded()) {
    TPatternProfilesT working = loaded;
    if (zoneParts) {
      const auto zone = ParsePatternZone((*zoneParts)[0], (*zoneParts)[1], (*zoneParts)[2], (*zoneParts)[3], loaded);
      if (!zone) {
        err << kParameterOutOfRange << "\n";
        return 1;
      }
      working = BuildWorkingPattern(loaded, *zone);
    }
    const auto image = OpenImageOrReport(args[0], err);
    if (!image) return 1;
    const auto start = std::chrono::steady_clock::now();
    const auto squares = PlacePatchSquares(working, image.get(), drag->x0, drag->y0, drag->x, drag->y);
    if (!squares) {
      err << "No patch squares are placed: the marking must end right of and below its start\n";
      return 1;
    }
    measured = MeasureColorTable(profiler.table(), squares->patches, tables);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    err << "measure: " << seconds << " s\n";
    if (measured.readFailed) {
      err << "Some pixels of " << args[0] << " could not be read\n";
      return 1;
    }
  } else {
    err << "warning: the colour table does not fit the pattern's grid: the pattern was dropped and nothing was "
           "measured\n";
  }
  std::string why;
  const auto written = profiler.Save(outFile, reflectance, why);
  if (!written) {
    err << why << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("load").Int(load);
  json.Key("entries").Int(static_cast<std::int64_t>(profiler.table().size()));
  json.Key("incomplete").Bool(TableIncomplete(profiler.table()));
  json.Key("measured").Int(measured.measured);
  json.Key("file").String(written->string());
  json.Key("seconds").Double(seconds);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"measure-table", kUsage, RunMeasureTable}};

}  // namespace
}  // namespace orv::cli
