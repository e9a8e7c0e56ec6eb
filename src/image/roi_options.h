// The process-wide choices of the main setup that regions follow: whether over-range pixels count, the
// automatic region drawn on every opened image (and taken as the far corner of regions finished with the
// mouse), and the region set loaded into every opened image. The setup dialog sets them; image windows read
// them when an image is opened and whenever a region is evaluated.
#pragma once

#include <optional>
#include <string>

namespace orv {

struct RoiOptions {
  bool edgeIncluded = false;  // "Edge included"
  // "Automatic Roi": pixel bounds left, top, right, bottom.
  struct Box {
    int left = 100;
    int top = 120;
    int right = 200;
    int bottom = 240;
  };
  std::optional<Box> automaticRoi;
  // "Automatic Roi from File": the region-set document read when the dialog was confirmed (empty: none).
  std::string automaticRoiSet;
};

// The one set of these choices of the process (user-interface thread only).
RoiOptions& ProcessRoiOptions();

}  // namespace orv
