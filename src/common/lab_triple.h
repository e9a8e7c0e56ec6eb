// Three float32 values L*, a*, b*: the pixel of an L*a*b* image and the unit of every L*a*b* result.
#pragma once

namespace orv {

struct LabTriple {
  float L = 0.0f;
  float a = 0.0f;
  float b = 0.0f;
};

}  // namespace orv
