/*
 * Holds the single RoiOptions object, created on first call and then shared.
 */
#include "image/roi_options.h"

namespace orv {

RoiOptions& ProcessRoiOptions() {
  static RoiOptions options;
  return options;
}

}  // namespace orv
