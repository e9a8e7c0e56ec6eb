// Geometry of the image window: how large the picture is shown the first time, the zoom steps and their limits, where
// the picture sits in its viewing panel and where the scroll bars stand, how a screen position becomes an image pixel,
// and the millimetre scales of the rulers. Pure arithmetic, so the window only moves widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

struct ViewSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// ----- First sizing

struct FirstSizing {
  ViewSize size;           // the image control
  bool zeroWidth = false;  // the scan width was not usable: the user is told, and 1 mm stands in for it
};

// The size a freshly opened image is shown at: three quarters of the screen's width, the height following the scan's
// aspect, and both shrunk together when the height would pass two thirds of the screen's height. A length that is not
// positive stands for a square scan (the width is used). Results are at least 1 pixel.
FirstSizing ComputeFirstSizing(int screenWidth, int screenHeight, float widthMm, float lengthMm);

// ----- Zoom

inline constexpr int kMaxZoomedSize = 16384;
inline constexpr int kMinZoomedSize = 256;
inline constexpr double kZoomInFactor = 1.1;
inline constexpr double kZoomOutFactor = 0.9090909090909091;

// The control size after one zoom step, or nullopt when the step is refused: a side would pass 16384 pixels (zooming
// in) or fall below 256 (zooming out).
std::optional<ViewSize> ZoomedSize(ViewSize size, bool zoomIn);

// Where the picture sits along one direction of the viewing panel.
struct AxisPlacement {
  int offset = 0;  // the control's position in the panel: centred (>= 0) or scrolled (-scrollPos)
  bool scrollEnabled = false;
  int scrollMax = 0;  // scroll bar range 0 .. size - panel
  int scrollPos = 0;
  friend bool operator==(const AxisPlacement&, const AxisPlacement&) = default;
};

// After a zoom step by `factor` (kZoomInFactor or 1 / kZoomInFactor) from a control that sat at `oldOffset`: a control
// smaller than the panel is centred; a larger one is scrolled so that the image point at the centre of the view stays
// at the centre.
AxisPlacement PlaceAfterZoom(int newSize, int panel, int oldOffset, double factor);

// After a resize of the panel or a move of the scroll bar to `scrollPos`: a control smaller than the panel is centred,
// a larger one is placed at -scrollPos (held within the scroll range).
AxisPlacement PlaceAxis(int size, int panel, int scrollPos);

// ----- Screen to image

// Bitmap pixels per screen pixel; 1.0 when the control has no size.
float ZoomRatio(int imagePixels, int controlPixels);

// The image pixel under a position of the image control (control coordinates), or nullopt when the position lies
// outside the control. The position times the zoom ratio is rounded half to even; the last half pixel at the far edge
// rounds up to one past the image and is held to the last pixel, which is the one drawn there.
struct ImagePixel {
  int s = 0;
  int l = 0;
  friend bool operator==(const ImagePixel&, const ImagePixel&) = default;
};
struct ViewMapping {
  ViewSize control;
  int samples = 0;
  int lines = 0;
  float zoomX = 1.0f;
  float zoomY = 1.0f;
};
ViewMapping MakeViewMapping(ViewSize control, int samples, int lines);
std::optional<ImagePixel> PixelAt(const ViewMapping& mapping, int x, int y);
// The pixel the cursor readout names: the rounded position held to the image (positions left of or above the control
// count as 0).
ImagePixel CursorPixel(const ViewMapping& mapping, int x, int y);

// ----- Rulers

// Millimetres per screen pixel along one ruler, and the millimetre value at the panel's edge.
struct RulerScale {
  double mmPerPixel = 0.0;
  double startMm = 0.0;
  friend bool operator==(const RulerScale&, const RulerScale&) = default;
};
// The scale when the control is `controlPixels` long, the scan `extentMm` long, and the control sits at `offset` in the
// panel (a control scrolled by p pixels starts at p pixels' worth of millimetres).
RulerScale MakeRulerScale(double extentMm, int controlPixels, int offset);

struct RulerTick {
  int position = 0;    // pixels from the ruler's start
  double mm = 0.0;     // the value there
  bool major = false;  // a labelled tick
};
// Ticks of a ruler `lengthPixels` long: major ticks at a round millimetre step (1, 2 or 5 times a power of ten) chosen
// so that labels lie at least `minLabelPixels` apart, with minor ticks between them. No more than a few hundred ticks
// whatever the scale.
std::vector<RulerTick> RulerTicks(const RulerScale& scale, int lengthPixels, int minLabelPixels = 60);
// The step between major ticks for that rule (0 for a scale that is not positive).
double RulerMajorStep(double mmPerPixel, int minLabelPixels);

// ----- Magnifier

struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
struct MagnifierView {
  ScreenRect source;  // the screen rectangle that is stretched over the picture
  int crossX = 0;     // the cursor's place in the picture
  int crossY = 0;
  int armX = 0;  // half lengths of the red cross
  int armY = 0;
  int magnification = 2;
};
inline constexpr int kMagnifierMinStep = 1;
inline constexpr int kMagnifierMaxStep = 4;
// What the magnifier shows for the cursor at (cursorX, cursorY) on `screen`, in a picture of width x height, with its
// slider at `step` (1 to 4: magnification 2, 4, 8, 16; other values are held to that range).
MagnifierView ComputeMagnifier(int cursorX, int cursorY, const ScreenRect& screen, int width, int height, int step);

}  // namespace orv
