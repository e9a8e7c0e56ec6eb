// orvalen-cli colour FILE S L [--observer F] [--illuminant F] [--display F]: the colour of one pixel, as the
// workstation shows and reports it: L*, a*, b*, chromaticity x and y, luminance factor Y and the display
// colour. The tables come from the program folder in the start-up order unless named.
#include <array>
#include <ostream>
#include <vector>

#include "cli/command.h"
#include "colour/colorimetry.h"
#include "colour/resample.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "platform/platform.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "colour FILE S L [--observer F] [--illuminant F] [--display F]";

int RunColour(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  TableFileChoice files;
  std::string text;
  if (TakeOption(args, "--observer", text)) files.observer = text;
  if (TakeOption(args, "--illuminant", text)) files.illuminant = text;
  if (TakeOption(args, "--display", text)) files.display = text;
  if (args.size() != 3) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];
  const auto s = ParseInt(args[1]);
  const auto l = ParseInt(args[2]);
  if (!s || !l) {
    err << "colour: the sample and the line must be whole numbers\n";
    return 2;
  }

  ColorimetryTables tables;
  const ToolTablesResult loaded = LoadToolTables(tables, files, ProgramFolder());
  for (const std::string& w : loaded.warnings) err << "warning: " << w << "\n";
  if (!loaded.error.empty()) {
    err << loaded.error << "\n";
    return 1;
  }

  const auto opened = SpectralImage::Open(file);
  if (!opened.image) {
    err << OpenErrorMessage(opened.error, file) << "\n";
    return 1;
  }
  const SpectralImage& image = *opened.image;
  if (*s < 0 || *s >= image.samples() || *l < 0 || *l >= image.lines()) {
    err << "Pixel (" << *s << ", " << *l << ") is outside the image of " << image.samples() << " samples x "
        << image.lines() << " lines\n";
    return 1;
  }

  ColourSample sample;
  if (image.isLab()) {
    LabTriple lab;
    if (!image.ReadLab(*s, *l, lab)) {
      err << "Pixel (" << *s << ", " << *l << ") could not be read from " << file << "\n";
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
    if (!image.ReadSpectrum(*s, *l, spectrum, overRange)) {
      err << "Pixel (" << *s << ", " << *l << ") could not be read from " << file << "\n";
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
