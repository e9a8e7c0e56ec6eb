// The region options several commands share: --rect / --ellipse S0,L0,S1,L1 (press and release pixels of a
// drag), --square / --circle R S,L (one-shot, R one of 1, 2, 4, 8) and --auto L,T,R,B (the automatic region),
// and the evaluation options --edge-included and --reflectance-limit X.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "image/roi_geometry.h"

namespace orv::cli {

struct RoiGeometryArgs {
  enum class Kind { kDrag, kOneShot, kAuto } kind = Kind::kDrag;
  std::uint8_t shape = kRoiRectangle;  // drag: rectangle or ellipse; one-shot: square or circle
  int radius = 0;
  std::vector<int> numbers;  // 4 for drag and auto, 2 for one-shot
};

// Takes the one region option out of `args`. nullopt after a message when it is missing, repeated or
// malformed (a usage error).
std::optional<RoiGeometryArgs> TakeRoiGeometry(Args& args, std::ostream& err, bool dragOnly = false);

// The finished region on the image, or nullopt after a message (a refusal: a press outside the image, an
// automatic region out of bounds).
std::optional<Roi> MakeRoiOrReport(const RoiGeometryArgs& g, const RoiImageGeometry& image, std::ostream& err);

// "A,B,C" of whole numbers; nullopt unless exactly `count` of them.
std::optional<std::vector<int>> ParseIntList(const std::string& text, std::size_t count);

// --edge-included and --reflectance-limit X; the limit is set process-wide. False after a message.
bool TakeEvaluationOptions(Args& args, bool& edgeIncluded, std::ostream& err);

}  // namespace orv::cli
