// The mask options shared by "mask" and "classify": --ratio A,B,R (wavelengths in nm and the limit),
// --threshold WL,T, or --default-mask (the plastic mask defaults of the system configuration).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "colour/resample.h"
#include "common/number_format.h"
#include "plastic/plastic_mask.h"
#include "shell/program_folder.h"
#include "shell/system_config.h"
#include "sif/spectral_image.h"

namespace orv::cli {

struct MaskChoice {
  enum class Kind { kNone, kRatio, kThreshold, kDefault } kind = Kind::kNone;
  double a = 0.0, b = 0.0, ratio = 0.0;  // ratio mask: wavelengths and limit
  double wavelength = 0.0, threshold = 0.0;
};

// Comma-separated numbers, exactly `count` of them.
inline std::optional<std::vector<double>> ParseNumberList(std::string_view text, std::size_t count) {
  std::vector<double> values;
  for (;;) {
    const auto comma = text.find(',');
    const auto v = ParseFloat(text.substr(0, comma));
    if (!v) return std::nullopt;
    values.push_back(*v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

// Takes the mask options out of `args`. nullopt on a usage error (two of them, or a malformed list); a choice
// of kNone when none is given.
inline std::optional<MaskChoice> TakeMaskChoice(Args& args) {
  MaskChoice c;
  int given = 0;
  std::string text;
  if (TakeOption(args, "--ratio", text)) {
    ++given;
    const auto v = ParseNumberList(text, 3);
    if (!v) return std::nullopt;
    c.kind = MaskChoice::Kind::kRatio;
    c.a = (*v)[0];
    c.b = (*v)[1];
    c.ratio = (*v)[2];
  }
  if (TakeOption(args, "--threshold", text)) {
    ++given;
    const auto v = ParseNumberList(text, 2);
    if (!v) return std::nullopt;
    c.kind = MaskChoice::Kind::kThreshold;
    c.wavelength = (*v)[0];
    c.threshold = (*v)[1];
  }
  if (TakeFlag(args, "--default-mask")) {
    ++given;
    c.kind = MaskChoice::Kind::kDefault;
  }
  if (given > 1) return std::nullopt;
  return c;
}

// The mask of the choice over the image: typed wavelengths snap to the nearest band; the default mask takes
// the mode, wavelengths and limits of the plastic mask defaults. No mask (and no error) for kNone.
inline PlasticMaskResult MakeChosenMask(const SpectralImage& image, const MaskChoice& c) {
  const std::vector<float> wl = BandWavelengths(image.bandTable());
  switch (c.kind) {
    case MaskChoice::Kind::kNone:
      return {};
    case MaskChoice::Kind::kRatio:
      return CreateRatioMask(image, NearestBand(wl, c.a), NearestBand(wl, c.b), c.ratio);
    case MaskChoice::Kind::kThreshold:
      return CreatePlasticMask2(image, NearestBand(wl, c.wavelength), c.threshold);
    case MaskChoice::Kind::kDefault: {
      const PlasticMaskSettings s = PlasticMaskSettings::FromConfig(SystemConfig::Load(EffectiveProgramFolder()));
      if (s.mode() == PlasticMaskMode::kRatio)
        return CreateRatioMask(image, NearestBand(wl, s.wavelengthA), NearestBand(wl, s.wavelengthB), s.ratio);
      return CreatePlasticMask2(image, NearestBand(wl, s.thresholdWavelength), s.threshold);
    }
  }
  return {};
}

}  // namespace orv::cli
