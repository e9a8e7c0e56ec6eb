// orvalen-cli clm, convert-pixel, lab-tif-to-cmyk and sif-to-cmyk: the colour table and the L*a*b* to CMYK
// conversions of the ink-jet tools on the command line.
//
// Conversion options (OPTS): --table T.clm, --kl/--ka/--kb K (weights as typed, default 1), --threshold T (90),
// --interpolation, --radius R (20), --beta B (100), --reproducibility, --de D (2). "--" may precede a value
// ("--ka -- -2"), or end the options so that what follows is taken as values ("-- 50 -20 10").
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/command.h"
#include "common/atomic_file.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "image/png_writer.h"
#include "inkjet/image_to_cmyk.h"
#include "inkjet/lab_tiff_to_cmyk.h"
#include "inkjet/profiler.h"
#include "platform/platform.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

// Option text shared by the three conversion usages.
constexpr char kOpts[] =
    "--table T.clm [--kl K] [--ka K] [--kb K] [--threshold T] [--interpolation] [--radius R] [--beta B] "
    "[--reproducibility] [--de D]";

// What ParseArgs returns: the positional values in order, the last value given for each value
// option, the flags present, and the first error met.
struct Parsed {
  std::vector<std::string> positional;
  // std::less<> lets lookups by a string_view or a literal work without building a std::string.
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;
  std::string error;
};

// Scans once from left to right. Value options take the next argument, flag options take none, and
// anything else not starting with "--" is positional.
Parsed ParseArgs(const Args& args, std::initializer_list<std::string_view> valueOptions,
                 std::initializer_list<std::string_view> flagOptions) {
  Parsed p;
  const auto isIn = [](std::initializer_list<std::string_view> list, std::string_view s) {
    for (std::string_view x : list)
      if (x == s) return true;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "--" makes every later argument positional, even ones that look like options.
    if (a == "--") {
      p.positional.insert(p.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (isIn(valueOptions, a)) {
      std::size_t v = i + 1;
      // One "--" between an option and its value is skipped, so "--ka -- -2" sets --ka to -2.
      if (v < args.size() && args[v] == "--") ++v;
      if (v >= args.size()) {
        p.error = a + " needs a value";
        return p;
      }
      // A repeated option overwrites the value given earlier.
      p.values[a] = args[v];
      i = v;
      continue;
    }
    if (isIn(flagOptions, a)) {
      p.flags.insert(a);
      continue;
    }
    // Only words longer than two characters that start with "--" count as unknown options. "-20"
    // stays positional, so negative numbers need no "--" before them.
    if (a.size() > 2 && a.starts_with("--")) {
      p.error = "unknown option " + a;
      return p;
    }
    p.positional.push_back(a);
  }
  return p;
}


// The parameters from the options; false with the message when a value is not a usable number.
bool ParamsFrom(const Parsed& p, ConversionParams& params, std::string& error) {
  // Absent options keep the value already in params. Present ones must parse to a finite number,
  // so "inf" or "nan" are refused with their option named.
  const auto number = [&](std::string_view name, double& out) {
    const auto it = p.values.find(name);
    if (it == p.values.end()) return true;
    const auto v = ParseFloat(it->second);
    if (!v || !std::isfinite(*v)) {
      error = std::string(name) + ": '" + it->second + "' is not a number";
      return false;
    }
    out = *v;
    return true;
  };
  // The checks stop at the first bad option, whose message is left in error.
  if (!number("--kl", params.kL) || !number("--ka", params.ka) || !number("--kb", params.kb) ||
      !number("--threshold", params.threshold) || !number("--radius", params.radius) ||
      !number("--beta", params.beta) || !number("--de", params.de))
    return false;
  params.interpolation = p.flags.contains("--interpolation");
  params.reproducibility = p.flags.contains("--reproducibility");
  // Range checks are left to CheckConversionParams, which returns an empty text when every value
  // fits.
  error = CheckConversionParams(params);
  return error.empty();
}

// Loads the table named by --table into the profiler; false after the message (exit 1).
bool LoadTableOrReport(const std::filesystem::path& file, TProfiler& profiler, const ColorimetryTables& tables,
                       bool refuseEmpty, std::ostream& err) {
  // A negative result means the load failed. An empty message then falls back to the PatternTable
  // text.
  const TProfiler::LoadOutcome o = profiler.LoadColorTable(file, tables);
  if (o.result < 0) {
    if (o.message.empty())
      err << file.filename().string() << " is not a colour table: its document element is not PatternTable\n";
    else
      err << o.message << "\n";
    return false;
  }
  // The conversion commands pass refuseEmpty because they need entries to search. clm lists a
  // table even when it is empty.
  if (refuseEmpty && profiler.table().empty()) {
    err << kEmptyColorTableText << "\n";
    return false;
  }
  // A warning is printed, but the load still counts as done.
  if (!o.warning.empty()) err << "warning: " << o.warning << "\n";
  return true;
}

// Prints the reason, if any, above the usage line, and returns exit code 2 for the caller to pass
// on.
int Usage(std::ostream& err, std::string_view usage, const std::string& why = {}) {
  if (!why.empty()) err << why << "\n";
  err << "usage: orvalen-cli " << usage << "\n";
  return 2;
}

// clm FILE [--save OUT [--reflectance]]
const std::string kClmUsage = "clm FILE [--save OUT [--reflectance]] [--observer F] [--illuminant F] [--display F]";

// Loads the colorimetry tables first, since the table is loaded against them. It then loads the
// table, optionally saves it, and lists each entry as JSON.
int RunClm(const Args& args, std::ostream& out, std::ostream& err) {
  const Parsed p = ParseArgs(args, {"--save", "--observer", "--illuminant", "--display"}, {"--reflectance"});
  if (!p.error.empty() || p.positional.size() != 1) return Usage(err, kClmUsage, p.error);
  // --reflectance only changes how --save writes, so on its own it is a usage error.
  if (p.flags.contains("--reflectance") && !p.values.contains("--save"))
    return Usage(err, kClmUsage, "--reflectance goes with --save");
  TableFileChoice files;
  if (auto it = p.values.find("--observer"); it != p.values.end()) files.observer = it->second;
  if (auto it = p.values.find("--illuminant"); it != p.values.end()) files.illuminant = it->second;
  if (auto it = p.values.find("--display"); it != p.values.end()) files.display = it->second;
  ColorimetryTables tables;
  if (!LoadTablesOrReport(tables, files, err)) return 1;
  TProfiler profiler;
  if (!LoadTableOrReport(p.positional[0], profiler, tables, false, err)) return 1;
  std::optional<std::filesystem::path> saved;
  if (auto it = p.values.find("--save"); it != p.values.end()) {
    std::string message;
    // Save gives back the written path, or nothing plus a message. The path is echoed as "saved"
    // in the output.
    saved = profiler.Save(it->second, p.flags.contains("--reflectance"), message);
    if (!saved) {
      err << message << "\n";
      return 1;
    }
  }
  const TColorDataArray& t = profiler.table();
  JsonWriter json;
  json.BeginObject();
  json.Key("result").Int(0);
  json.Key("version").Double(profiler.tableVersion());
  json.Key("entries").BeginArray();
  for (const TColorData& e : t) {
    json.BeginObject();
    json.Key("row").Int(e.Row);
    json.Key("column").Int(e.Column);
    json.Key("C").Int(e.C);
    json.Key("M").Int(e.M);
    json.Key("Y").Int(e.Y);
    json.Key("K").Int(e.K);
    json.Key("L").Double(e.L);
    json.Key("a").Double(e.a);
    json.Key("b").Double(e.b);
    json.Key("R").Int(e.R);
    json.Key("G").Int(e.G);
    json.Key("B").Int(e.B);
    json.EndObject();
  }
  json.EndArray();
  // incomplete is TableIncomplete applied to the whole table.
  json.Key("incomplete").Bool(TableIncomplete(t));
  json.Key("white");
  const WhiteEntry& w = profiler.white();
  // A negative index means there is no white entry, which is printed as null.
  if (w.index < 0) {
    json.Null();
  } else {
    json.BeginObject();
    json.Key("index").Int(w.index);
    json.Key("fallback").Bool(w.fallback);
    // The first byte is printed unsigned and the second and third as signed 8-bit values, so a
    // stored 0xF6 prints as -10.
    json.Key("labBytes").BeginArray().Int(w.labBytes[0]).Int(static_cast<std::int8_t>(w.labBytes[1]));
    json.Int(static_cast<std::int8_t>(w.labBytes[2])).EndArray();
    json.Key("rgb").BeginArray().Int(w.colour.red).Int(w.colour.green).Int(w.colour.blue).EndArray();
    json.EndObject();
  }
  if (saved) json.Key("saved").String(saved->string());
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// convert-pixel OPTS L a b [L a b ...]
const std::string kPixelUsage = std::string("convert-pixel ") + kOpts + " L a b [L a b ...]";

// Every number and option is parsed and checked before the table is loaded, so input errors exit 2
// without reading any file.
int RunConvertPixel(const Args& args, std::ostream& out, std::ostream& err) {
  const Parsed p = ParseArgs(args, {"--table", "--kl", "--ka", "--kb", "--threshold", "--radius", "--beta", "--de"},
                             {"--interpolation", "--reproducibility", "--brute-force"});
  if (!p.error.empty()) return Usage(err, kPixelUsage, p.error);
  if (!p.values.contains("--table")) return Usage(err, kPixelUsage, "--table is needed");
  // Values must come as whole triples: "50 -20 10 70 0 0" gives two pixels, while five values are
  // refused.
  if (p.positional.empty() || p.positional.size() % 3 != 0)
    return Usage(err, kPixelUsage, "the colours are given as L a b triples");
  std::vector<double> values;
  for (const std::string& v : p.positional) {
    const auto x = ParseFloat(v);
    if (!x || !std::isfinite(*x)) return Usage(err, kPixelUsage, "'" + v + "' is not a number");
    values.push_back(*x);
  }
  ConversionParams params;
  std::string why;
  if (!ParamsFrom(p, params, why)) return Usage(err, kPixelUsage, why);
  ColorimetryTables tables;  // the table's display colours are not asked for here
  TProfiler profiler;
  if (!LoadTableOrReport(p.values.at("--table"), profiler, tables, true, err)) return 1;
  // --brute-force selects SearchKind::kBruteForce; otherwise kGrid is used.
  LabToCmyk converter(profiler.table(), params,
                      p.flags.contains("--brute-force") ? SearchKind::kBruteForce : SearchKind::kGrid);
  std::int64_t tested = 0, outOfGamut = 0;
  JsonWriter json;
  json.BeginObject();
  json.Key("pixels").BeginArray();
  for (std::size_t i = 0; i < values.size(); i += 3) {
    // Each triple is converted on its own. tested and outOfGamut count the pixels that have those
    // flags set.
    const PixelResult r = converter.Convert(values[i], values[i + 1], values[i + 2]);
    tested += r.tested ? 1 : 0;
    outOfGamut += r.outOfGamut ? 1 : 0;
    json.BeginObject();
    json.Key("C").Int(r.inks[0]);
    json.Key("M").Int(r.inks[1]);
    json.Key("Y").Int(r.inks[2]);
    json.Key("K").Int(r.inks[3]);
    json.Key("bytes").IntArray(std::span<const std::uint8_t>(r.bytes));
    json.Key("paper").Bool(r.paper);
    json.Key("nearest");
    // A negative nearest index prints as null.
    if (r.nearest >= 0)
      json.Int(r.nearest);
    else
      json.Null();
    json.Key("outOfGamut").Bool(r.outOfGamut);
    json.EndObject();
  }
  json.EndArray();
  json.Key("tested").Int(tested);
  json.Key("outOfGamut").Int(outOfGamut);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// lab-tif-to-cmyk IN OUT OPTS [--preview] [--gamut-map] [--workers N]
const std::string kTiffUsage =
    std::string("lab-tif-to-cmyk IN OUT ") + kOpts + " [--preview] [--gamut-map] [--workers N] [--brute-force]";

// Same option handling as convert-pixel plus --workers. The whole TIFF conversion is done by
// ConvertLabTiffToCmyk with the loaded table.
int RunLabTifToCmyk(const Args& args, std::ostream& out, std::ostream& err) {
  const Parsed p = ParseArgs(args, {"--table", "--kl", "--ka", "--kb", "--threshold", "--radius", "--beta", "--de",
                                    "--workers"},
                             {"--interpolation", "--reproducibility", "--preview", "--gamut-map", "--brute-force"});
  if (!p.error.empty()) return Usage(err, kTiffUsage, p.error);
  if (p.positional.size() != 2 || p.positional[0].empty() || p.positional[1].empty())
    return Usage(err, kTiffUsage);
  if (!p.values.contains("--table")) return Usage(err, kTiffUsage, "--table is needed");
  LabTiffJob job;
  std::string why;
  if (!ParamsFrom(p, job.params, why)) return Usage(err, kTiffUsage, why);
  // Workers default to the processor count, and --workers replaces that with a value from 1 to
  // 1024.
  job.processors = static_cast<int>(ProcessorCount());
  if (auto it = p.values.find("--workers"); it != p.values.end()) {
    const auto n = ParseInt(it->second);
    if (!n || *n < 1 || *n > 1024) return Usage(err, kTiffUsage, "--workers: a count from 1 to 1024");
    job.processors = *n;
  }
  job.input = p.positional[0];
  job.output = p.positional[1];
  job.preview = p.flags.contains("--preview");
  job.gamutMap = p.flags.contains("--gamut-map");
  job.search = p.flags.contains("--brute-force") ? SearchKind::kBruteForce : SearchKind::kGrid;
  ColorimetryTables tables;
  TProfiler profiler;
  // The table is loaded only after all arguments pass, so no file is read on a usage error.
  if (!LoadTableOrReport(p.values.at("--table"), profiler, tables, true, err)) return 1;
  const LabTiffResult r = ConvertLabTiffToCmyk(job, profiler.table());
  if (!r.ok) {
    err << r.message << "\n";
    return 1;
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("width").Int(r.width);
  json.Key("height").Int(r.height);
  json.Key("bits").Int(r.bits);
  json.Key("workers").Int(r.workers);
  json.Key("tested").Int(r.tested);
  json.Key("outOfGamut").Int(r.outOfGamut);
  // The conversion's message is printed on success too.
  json.Key("message").String(r.message);
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// sif-to-cmyk FILE.sif OUT OPTS [--preview-png P] [--gamut-map]
const std::string kSifUsage = std::string("sif-to-cmyk FILE.sif OUT ") + kOpts +
                              " [--preview-png P] [--gamut-map] [--observer F] [--illuminant F] [--display F]";

// Loads the tables, the colour table and the image in that order, converts, then writes the
// optional PNG preview. A conversion warning goes to stderr without failing the command.
int RunSifToCmyk(const Args& args, std::ostream& out, std::ostream& err) {
  const Parsed p = ParseArgs(args, {"--table", "--kl", "--ka", "--kb", "--threshold", "--radius", "--beta", "--de",
                                    "--preview-png", "--observer", "--illuminant", "--display"},
                             {"--interpolation", "--reproducibility", "--gamut-map", "--brute-force"});
  if (!p.error.empty()) return Usage(err, kSifUsage, p.error);
  if (p.positional.size() != 2 || p.positional[0].empty() || p.positional[1].empty()) return Usage(err, kSifUsage);
  if (!p.values.contains("--table")) return Usage(err, kSifUsage, "--table is needed");
  ImageCmykJob job;
  std::string why;
  if (!ParamsFrom(p, job.params, why)) return Usage(err, kSifUsage, why);
  job.output = p.positional[1];
  const auto png = p.values.find("--preview-png");
  // The preview is asked for only when --preview-png names a file. --gamut-map sets gamutPreview
  // instead.
  job.preview = png != p.values.end();
  job.gamutPreview = p.flags.contains("--gamut-map");
  job.search = p.flags.contains("--brute-force") ? SearchKind::kBruteForce : SearchKind::kGrid;
  TableFileChoice files;
  if (auto it = p.values.find("--observer"); it != p.values.end()) files.observer = it->second;
  if (auto it = p.values.find("--illuminant"); it != p.values.end()) files.illuminant = it->second;
  if (auto it = p.values.find("--display"); it != p.values.end()) files.display = it->second;
  ColorimetryTables tables;
  if (!LoadTablesOrReport(tables, files, err)) return 1;
  TProfiler profiler;
  if (!LoadTableOrReport(p.values.at("--table"), profiler, tables, true, err)) return 1;
  const std::unique_ptr<SpectralImage> image = OpenImageOrReport(p.positional[0], err);
  if (!image) return 1;
  const ImageCmykResult r = ConvertImageToCmyk(*image, tables, profiler.table(), job);
  if (!r.ok) {
    err << r.message << "\n";
    return 1;
  }
  if (!r.warning.empty()) err << "warning: " << r.warning << "\n";
  if (job.preview && !r.preview.empty()) {
    PngPixels pixels;
    // The preview bytes are read as 3-byte BGR pixels, with width times 3 bytes per row and no row
    // padding.
    pixels.data = reinterpret_cast<const std::uint8_t*>(r.preview.data());
    pixels.width = r.width;
    pixels.height = r.height;
    pixels.stride = static_cast<std::size_t>(r.width) * 3;
    pixels.order = PngPixelOrder::kBgr;
    const PngWriteResult written = WritePngFile(png->second, pixels);
    // On failure, the CMYK file the conversion wrote is removed before the command exits 1.
    if (!written.ok) {
      // The outputs come together or not at all.
      std::filesystem::remove(r.file);
      err << written.message << "\n";
      return 1;
    }
  }
  JsonWriter json;
  json.BeginObject();
  json.Key("width").Int(r.width);
  json.Key("height").Int(r.height);
  json.Key("tested").Int(r.tested);
  json.Key("outOfGamut").Int(r.outOfGamut);
  json.Key("message");
  // message is null when the conversion gives no completion text.
  if (r.completion)
    json.String(*r.completion);
  else
    json.Null();
  json.Key("file").String(r.file.string());
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

// Registers the four commands at start-up with their usage strings.
CommandRegistrar regClm{{"clm", kClmUsage, RunClm}};
CommandRegistrar regPixel{{"convert-pixel", kPixelUsage, RunConvertPixel}};
CommandRegistrar regTiff{{"lab-tif-to-cmyk", kTiffUsage, RunLabTifToCmyk}};
CommandRegistrar regSif{{"sif-to-cmyk", kSifUsage, RunSifToCmyk}};

}  // namespace
}  // namespace orv::cli
