// An engine library that answers badly on purpose. The calibration file's name picks the misbehaviour (the file
// need not exist); any other name gives a well-behaved two-class EV engine on 1000..1600 nm in 5 nm steps.
// Built a second time with HOSTILE_PARTIAL, without PESetElabDataFormat and PEGetPredictions.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#define PE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string gMode;
bool gLoaded = false;

bool Is(const char* mode) { return gMode.find(mode) != std::string::npos; }

constexpr std::int32_t kLength = 121;

}  // namespace

PE_EXPORT std::int32_t PEInitAndLoad(const char* path) {
  gMode = path != nullptr ? path : "";
  gLoaded = !Is("init-fails");
  return gLoaded ? 0 : 7;
}

PE_EXPORT std::int32_t PELibraryFree(void) {
  gLoaded = false;
  return 0;
}

PE_EXPORT std::int32_t PEGetParameterNumber(std::int32_t* count) {
  if (Is("count-zero"))
    *count = 0;
  else if (Is("count-negative"))
    *count = -5;
  else if (Is("count-huge"))
    *count = std::numeric_limits<std::int32_t>::max();
  else if (Is("three-classes"))
    *count = 3;
  else
    *count = 2;
  return 0;
}

PE_EXPORT std::int32_t PEGetParameterName(std::int32_t index, char* name) {
  if (Is("name-unterminated")) {
    std::memset(name, 'A', 256);  // no NUL anywhere in the buffer
    return 0;
  }
  if (Is("name-refused")) return 1;
  std::strcpy(name, index == 0 ? "first" : index == 1 ? "second" : "third");
  return 0;
}

PE_EXPORT std::int32_t PEGetAxisLength(void) {
  if (Is("axis-huge")) return std::numeric_limits<std::int32_t>::max();
  if (Is("axis-negative")) return -1;
  if (Is("axis-one")) return 1;
  return kLength;
}

PE_EXPORT std::int32_t PEGetAxisScale(double* axis) {
  if (Is("axis-status")) return 2;
  for (std::int32_t i = 0; i < kLength; ++i) axis[i] = 1000.0 + 5.0 * i;
  if (Is("axis-nan")) axis[60] = std::nan("");
  if (Is("axis-falling")) axis[60] = 900.0;
  if (Is("axis-beyond")) axis[kLength - 1] = 2500.0;
  return 0;
}

#ifndef HOSTILE_PARTIAL
PE_EXPORT std::int32_t PESetElabDataFormat(float, float, float) { return Is("axis-refused") ? 0x101 : 0; }

PE_EXPORT std::int32_t PEGetPredictions(double* line, double* out) {
  if (Is("no-output")) return 0;
  const std::int32_t classes = Is("three-classes") ? 3 : 2;
  // Class 0 for a line that falls over the axis, class 1 for one that rises.
  const double rise = line[kLength - 1] - line[0];
  const double p0 = rise < 0 ? 0.8 : 0.2;
  if (classes == 3) {
    out[0] = p0 * 0.5;
    out[1] = (1.0 - p0) * 0.5;
    out[2] = 0.5;
  } else {
    out[0] = p0;
    out[1] = 1.0 - p0;
  }
  if (Is("nan-output")) out[1] = std::nan("");
  if (Is("inf-output")) out[0] = HUGE_VAL;
  if (Is("sum-zero")) {
    out[0] = 1.0;
    out[1] = -1.0;
  }
  if (Is("status-fails")) return 3;
  return 0;
}
#endif

PE_EXPORT std::int32_t PEGetPredictionsEX(double*, double*, char* report) {
  if (Is("report-unterminated")) {
    std::memset(report, 'x', 100000);
    return 0;
  }
  std::strcpy(report, "one|two||three");
  return 0;
}
