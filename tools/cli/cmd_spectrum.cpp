// orvalen-cli spectrum FILE S L [--reflectance-limit X]: the reflectance spectrum (with raw, dark and white
// counts) of one pixel of a counts image, or the L*a*b* value of one pixel of an L*a*b* image.
#include <array>
#include <cmath>
#include <ostream>

#include "cli/cli_support.h"
#include "common/json_writer.h"
#include "common/number_format.h"
#include "sif/reflectance.h"
#include "sif/spectral_image.h"

namespace orv::cli {
namespace {

constexpr char kUsage[] = "spectrum FILE S L [--reflectance-limit X]";

// The limit is process-wide; a command run in-process puts it back as it found it.
class LimitOverride {
 public:
  explicit LimitOverride(float limit) : previous_(ReflectanceLimit()) { SetReflectanceLimit(limit); }
  ~LimitOverride() { SetReflectanceLimit(previous_); }

 private:
  float previous_;
};

int RunSpectrum(const Args& argsIn, std::ostream& out, std::ostream& err) {
  Args args = argsIn;
  std::string limitText;
  std::optional<float> limit;
  if (TakeOption(args, "--reflectance-limit", limitText)) {
    const auto v = ParseFloat(limitText);
    if (!v || !std::isfinite(static_cast<float>(*v))) {
      err << "--reflectance-limit: not a number: " << limitText << "\n";
      return 2;
    }
    limit = static_cast<float>(*v);
  }
  if (args.size() != 3) {
    err << "usage: orvalen-cli " << kUsage << "\n";
    return 2;
  }
  const std::string& file = args[0];
  const auto pixel = ParsePixel("spectrum", args[1], args[2], err);
  if (!pixel) return 2;
  const auto opened = OpenImageOrReport(file, err);
  if (!opened) return 1;
  const SpectralImage& image = *opened;
  if (!PixelInsideOrReport(image, *pixel, err)) return 1;

  JsonWriter json;
  json.BeginObject();
  if (image.isLab()) {
    LabTriple lab;
    if (!image.ReadLab(pixel->s, pixel->l, lab)) {
      ReportUnreadablePixel(*pixel, file, err);
      return 1;
    }
    const std::array<float, 3> values{lab.L, lab.a, lab.b};
    json.Key("lab").FloatArray(values);
  } else {
    std::optional<LimitOverride> override;
    if (limit) override.emplace(*limit);
    const std::size_t n = static_cast<std::size_t>(image.bands());
    std::vector<float> reflectance(n);
    std::vector<std::uint16_t> raw(n), dark(n), white(n);
    RawCounts counts{raw, dark, white};
    bool overRange = false;
    if (!image.ReadSpectrum(pixel->s, pixel->l, reflectance, overRange, &counts)) {
      ReportUnreadablePixel(*pixel, file, err);
      return 1;
    }
    json.Key("reflectance").FloatArray(reflectance);
    json.Key("overRange").Bool(overRange);
    json.Key("raw").IntArray(std::span<const std::uint16_t>(raw));
    json.Key("dark").IntArray(std::span<const std::uint16_t>(dark));
    json.Key("white").IntArray(std::span<const std::uint16_t>(white));
  }
  json.EndObject();
  out << json.str() << "\n";
  return 0;
}

CommandRegistrar reg{{"spectrum", kUsage, RunSpectrum}};

}  // namespace
}  // namespace orv::cli
