/*
 * Pure arithmetic for the image window, with no widgets. It covers the first control size, one
 * zoom step and its limits, the picture's place and scroll range along each axis, the mapping of
 * control positions to image pixels, ruler ticks in millimetres and the magnifier's source
 * rectangle. All rounding goes through RoundHalfEven. PlaceAfterZoom ends in PlaceAxis,
 * MakeViewMapping supplies the ratios that PixelAt and CursorPixel use, and RulerTicks takes its
 * step from RulerMajorStep.
 */
#include "image/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "common/rounding.h"

namespace orv {

namespace {

// A computed side is held to what a widget can be; a hostile aspect (a length of 1e30 mm against a width of 0.001 mm)
// must not produce a side of zero or of billions of pixels.
int HoldSide(double value) {
  // Written as !(value >= 1.0) so that a NaN side also becomes 1.
  if (!(value >= 1.0)) return 1;
  if (value > kMaxZoomedSize) return kMaxZoomedSize;
  return static_cast<int>(RoundHalfEven(value));
}

bool Usable(float mm) { return std::isfinite(mm) && mm > 0.0f; }

}  // namespace

FirstSizing ComputeFirstSizing(int screenWidth, int screenHeight, float widthMm, float lengthMm) {
  FirstSizing result;
  double width = static_cast<double>(RoundHalfEven(screenWidth * 3.0 / 4.0));
  double w = widthMm;
  if (!Usable(widthMm)) {
    result.zeroWidth = true;
    w = 1.0;
  }
  const double l = Usable(lengthMm) ? static_cast<double>(lengthMm) : w;
  // Rounded only once it is known to be small: a hostile aspect can make it astronomically large.
  double height = width / w * l;
  const double limit = screenHeight * 2.0 / 3.0;
  // For a 1920 x 1080 screen and a 210 x 297 mm scan, the width is 1440 and the height 2036.6,
  // past the 720 limit. The height then becomes 720 and the width round(720 / 297 * 210) = 509.
  if (height > limit) {
    height = static_cast<double>(RoundHalfEven(limit));
    width = static_cast<double>(RoundHalfEven(height / l * w));
  } else {
    height = static_cast<double>(RoundHalfEven(height));
  }
  result.size = {HoldSide(width), HoldSide(height)};
  return result;
}

std::optional<ViewSize> ZoomedSize(ViewSize size, bool zoomIn) {
  const double factor = zoomIn ? kZoomInFactor : kZoomOutFactor;
  // Both sides are rounded before the limits are tested: zooming out from a side of 256 gives 233,
  // which is refused.
  const ViewSize next{static_cast<int>(RoundHalfEven(size.width * factor)),
                      static_cast<int>(RoundHalfEven(size.height * factor))};
  if (zoomIn && (next.width > kMaxZoomedSize || next.height > kMaxZoomedSize)) return std::nullopt;
  if (!zoomIn && (next.width < kMinZoomedSize || next.height < kMinZoomedSize)) return std::nullopt;
  return next;
}

AxisPlacement PlaceAfterZoom(int newSize, int panel, int oldOffset, double factor) {
  if (newSize < panel) return PlaceAxis(newSize, panel, 0);
  const int half = panel / 2;
  // half - oldOffset is the control coordinate under the panel's centre. Scaled by factor and less
  // half, it becomes the scroll position that keeps that point centred. Panel 800, offset -200,
  // factor 1.1: (400 + 200) * 1.1 - 400 = 260.
  const int position = static_cast<int>(RoundHalfEven((half - oldOffset) * factor)) - half;
  return PlaceAxis(newSize, panel, position);
}

AxisPlacement PlaceAxis(int size, int panel, int scrollPos) {
  AxisPlacement p;
  if (size < panel) {
    p.offset = (panel - size) / 2;
    return p;
  }
  // A control exactly as large as the panel gets a scroll maximum of 0, a disabled bar and offset
  // 0.
  p.scrollMax = size - panel;
  p.scrollEnabled = p.scrollMax > 0;
  p.scrollPos = std::clamp(scrollPos, 0, p.scrollMax);
  p.offset = -p.scrollPos;
  return p;
}

float ZoomRatio(int imagePixels, int controlPixels) {
  if (controlPixels <= 0) return 1.0f;
  return static_cast<float>(imagePixels) / static_cast<float>(controlPixels);
}

ViewMapping MakeViewMapping(ViewSize control, int samples, int lines) {
  return {control, samples, lines, ZoomRatio(samples, control.width), ZoomRatio(lines, control.height)};
}

namespace {
int Rounded(int position, float zoom) {
  return static_cast<int>(RoundHalfEven(static_cast<double>(static_cast<float>(position) * zoom)));
}
}  // namespace

std::optional<ImagePixel> PixelAt(const ViewMapping& m, int x, int y) {
  if (x < 0 || y < 0 || x >= m.control.width || y >= m.control.height || m.samples <= 0 || m.lines <= 0)
    return std::nullopt;
  // With 200 samples on a 400-pixel control, x = 399 gives 199.5, which rounds to 200 and is held
  // to 199.
  return ImagePixel{std::min(Rounded(x, m.zoomX), m.samples - 1), std::min(Rounded(y, m.zoomY), m.lines - 1)};
}

ImagePixel CursorPixel(const ViewMapping& m, int x, int y) {
  // max(0, ...) keeps the clamp range valid for an image without samples or lines.
  return ImagePixel{std::clamp(Rounded(x, m.zoomX), 0, std::max(0, m.samples - 1)),
                    std::clamp(Rounded(y, m.zoomY), 0, std::max(0, m.lines - 1))};
}

RulerScale MakeRulerScale(double extentMm, int controlPixels, int offset) {
  RulerScale r;
  if (controlPixels > 0 && std::isfinite(extentMm)) r.mmPerPixel = extentMm / controlPixels;
  // mmPerPixel stays 0 for an empty control or a non-finite extent, and startMm is then 0 as well.
  // At 0.1 mm per pixel, a control at offset -150 starts at 15 mm.
  r.startMm = -offset * r.mmPerPixel;
  return r;
}

double RulerMajorStep(double mmPerPixel, int minLabelPixels) {
  if (!(mmPerPixel > 0.0) || !std::isfinite(mmPerPixel)) return 0.0;
  const double least = mmPerPixel * std::max(1, minLabelPixels);
  double power = std::pow(10.0, std::floor(std::log10(least)));
  for (;;) {
    for (double m : {1.0, 2.0, 5.0}) {
      // At 0.1 mm per pixel and 60 pixels, least is 6. Power 1 offers 1, 2 and 5, all too small,
      // so power 10 gives 10 mm.
      if (m * power >= least) return m * power;
    }
    power *= 10.0;
  }
}

std::vector<RulerTick> RulerTicks(const RulerScale& scale, int lengthPixels, int minLabelPixels) {
  std::vector<RulerTick> ticks;
  const double major = RulerMajorStep(scale.mmPerPixel, minLabelPixels);
  if (!(major > 0.0) || !std::isfinite(major) || lengthPixels <= 0 || !std::isfinite(scale.startMm)) return ticks;
  // Minor ticks: five or two per major step, whichever keeps them at least 5 pixels apart.
  const double majorPixels = major / scale.mmPerPixel;
  // A 10 mm step at 0.1 mm per pixel puts majors 100 pixels apart, so each step splits into 10
  // minor ticks of 1 mm.
  const int parts = majorPixels >= 50.0 ? 10 : (majorPixels >= 25.0 ? 5 : 2);
  const double minor = major / parts;
  const double endMm = scale.startMm + lengthPixels * scale.mmPerPixel;
  // The 1e-9 slack keeps a tick that falls on an end of the ruler despite floating-point error.
  const double first = std::ceil(scale.startMm / minor - 1e-9);
  const double last = std::floor(endMm / minor + 1e-9);
  if (!(last >= first) || last - first > 4096) return ticks;
  ticks.reserve(static_cast<std::size_t>(last - first + 1));
  for (double k = first; k <= last; k += 1.0) {
    const double mm = k * minor;
    const double pixels = (mm - scale.startMm) / scale.mmPerPixel;
    RulerTick t;
    t.position = static_cast<int>(RoundHalfEven(pixels));
    // A value within a millionth of a minor step of zero is set to exactly 0.
    t.mm = std::fabs(mm) < minor * 1e-6 ? 0.0 : mm;
    // k counts minor steps from zero, so every parts-th one, on either side of zero, is major.
    // Starting at 15 mm with 1 mm minors, the tick at 20 mm (k = 20) is major and lies at pixel
    // 50.
    t.major = std::fmod(std::fabs(k), static_cast<double>(parts)) == 0.0;
    ticks.push_back(t);
  }
  return ticks;
}

MagnifierView ComputeMagnifier(int cursorX, int cursorY, const ScreenRect& screen, int width, int height, int step) {
  MagnifierView v;
  step = std::clamp(step, kMagnifierMinStep, kMagnifierMaxStep);
  // Each source pixel covers 2a picture pixels, so the source is about width / (2a) by height /
  // (2a) screen pixels.
  const int a = 1 << (step - 1);
  v.magnification = 2 * a;
  const int halfW = static_cast<int>(RoundHalfEven(width / (4.0 * a)));
  const int halfH = static_cast<int>(RoundHalfEven(height / (4.0 * a)));
  ScreenRect s{cursorX - halfW, cursorY - halfH, 2 * halfW, 2 * halfH};
  // Shifted to lie inside the screen (a screen smaller than the rectangle keeps its left or top edge).
  if (s.left + s.width > screen.left + screen.width) s.left = screen.left + screen.width - s.width;
  if (s.top + s.height > screen.top + screen.height) s.top = screen.top + screen.height - s.height;
  if (s.left < screen.left) s.left = screen.left;
  if (s.top < screen.top) s.top = screen.top;
  v.source = s;
  // The + a puts the cross in the middle of the cursor's pixel: at step 2, a cursor 30 pixels from
  // the source's left lands at 4 * 30 + 2 = 122.
  v.crossX = 2 * a * (cursorX - s.left) + a;
  v.crossY = 2 * a * (cursorY - s.top) + a;
  v.armX = width / 4;
  v.armY = height / 4;
  return v;
}

}  // namespace orv
