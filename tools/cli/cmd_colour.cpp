// orvalen-cli colour FILE S L [--observer F] [--illuminant F] [--display F]: the colour of one pixel, as the
// workstation shows and reports it: L*, a*, b*, chromaticity x and y, luminance factor Y and the display
// colour. The tables come from the program folder in the start-up order unless named.
#include <array>
#include <ostream>
#include <vector>

#include "cli/cli_support.h"
#include "colour/colorimetry.h"
#include "colour/resample.h"
#include "common/json_writer.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "colour FILE S L [--observer F] [--illuminant F] [--display F]";

int RunColour(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  const TableFileChoice files = TakeTableOptions(args);
  if (args.size() != 3) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];
  const auto pixel = ParsePixel("colour", args[1], args[2], err);
  if (!pixel) return 2;

  ColorimetryTables tables;
  if (!LoadTablesOrReport(tables, files, err)) return 1;
  const auto opened = OpenImageOrReport(file, err);
  if (!opened) return 1;
  const SpectralImage& image = *opened;
  if (!PixelInsideOrReport(image, *pixel, err)) return 1;

  ColourSample sample;
  if (image.isLab()) {
    LabTriple lab;
    if (!image.ReadLab(pixel->s, pixel->l, lab)) {
      ReportUnreadablePixel(*pixel, file, err);
      return 1;
    }
    sample = GetLabValueLab(lab, true, tables);
  } else {
    if (const std::string why = CheckColourBands(BandWavelengths(image.bandTable())); !why.empty()) {
      err << why << "\n";
      return 1;
    }
    std::vector<float> spectrum(static_cast<std::size_t>(image.bands()));
    bool overRange = false;
    if (!image.ReadSpectrum(pixel->s, pixel->l, spectrum, overRange)) {
      ReportUnreadablePixel(*pixel, file, err);
      return 1;
    }
    sample = GetLabValueS(spectrum, image.bandTable(), true, tables);
  }

  JsonWriter json;
  json.BeginObject();
  json.Key("L").Float(sample.L);
  json.Key("a").Float(sample.a);
  json.Key("b").Float(sample.b);
  json.Key("x").Float(sample.x);
  json.Key("y").Float(sample.y);
  json.Key("Y").Float(sample.Y);
  const std::array<int, 3> rgb{sample.colour.red, sample.colour.green, sample.colour.blue};
  json.Key("rgb").IntArray(std::span<const int>(rgb));
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"colour", kUsage, RunColour}};

}  // namespace
}  // namespace orv::cli
