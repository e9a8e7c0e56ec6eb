// Regions of interest: the record of one region, how a drag, a one-shot click or the automatic region makes
// it, how it is finished (release held to the image, normalisation) and its mask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class SpectralImage;

// Shape codes as stored in region-set files.
enum RoiShape : std::uint8_t {
  kRoiRectangle = 0,     // drawn rectangle or one-shot square
  kRoiRectangleAlt = 1,  // treated as a rectangle
  kRoiCircle = 2,        // one-shot circle
  kRoiEllipse = 3,       // drawn ellipse
};
inline bool IsEllipseShape(std::uint8_t shape) { return shape == kRoiCircle || shape == kRoiEllipse; }

// Pixel count and millimetres per pixel of the image a region lies on.
struct RoiImageGeometry {
  int samples = 0;
  int lines = 0;
  float mmPerPixelX = 0.0f;
  float mmPerPixelY = 0.0f;
};
RoiImageGeometry RoiGeometryOf(const SpectralImage& image);

// One region (TROI).
struct Roi {
  int number = 0;  // 0-based; shown as number + 1
  std::string caption;
  int left = 0;
  int top = 0;
  int width = 0;  // negative while dragging left or up
  int height = 0;
  std::uint8_t shape = kRoiRectangle;
  bool showIndex = false;
  bool showLabel = false;
  bool selected = false;
  bool visible = true;
  float absLeft = 0.0f;
  float absTop = 0.0f;
  float absWidth = 0.0f;
  float absHeight = 0.0f;
  std::string unitX;
  std::string unitY;
  std::vector<std::uint8_t> mask;  // width x height, row-major (row = y); built when finished
  // Pixel bounds once finished.
  int x0 = 0;
  int y0 = 0;
  int x1 = -1;
  int y1 = -1;

  bool finished() const { return !mask.empty(); }
  std::size_t MaskPixels() const;
};

// Extent of a drag from `start` to `current` along one axis: current - start + 1 to the right or down,
// current - start - 1 to the left or up, so the start pixel always stays inside.
inline int DragExtent(int start, int current) { return current >= start ? current - start + 1 : current - start - 1; }

// A right-button press at pixel (s, l), which must lie inside the image (the cursor is confined to it).
Roi BeginRoi(const RoiImageGeometry& g, int s, int l, std::uint8_t shape);
// The region follows the mouse to pixel (s, l).
void DragRoi(Roi& roi, const RoiImageGeometry& g, int s, int l);

// Finishes a region: held to the image, optionally taking a fixed far corner (automatic region option and
// one-shot regions), normalised, its mask built and its pixel bounds set. The far side is held to the last
// sample and line. False (region untouched) when the region does not start inside the image or the mask
// cannot be had.
bool FinishRoi(Roi& roi, const RoiImageGeometry& g, std::optional<std::pair<int, int>> farCorner = std::nullopt);
// A right-button release at pixel (s, l): the pixel is held to the image, the region dragged there, finished.
bool ReleaseRoi(Roi& roi, const RoiImageGeometry& g, int s, int l,
                std::optional<std::pair<int, int>> autoFarCorner = std::nullopt);

// Normalisation alone: a zero extent becomes 1, a negative one moves the start and turns positive.
void NormaliseRoi(Roi& roi, const RoiImageGeometry& g);

// The mask of a width x height region: all ones for rectangles, the inscribed ellipse for shapes 2 and 3
// (pixel centres against the two foci: inside when the sum of distances is below the height for a tall
// ellipse, at most the width otherwise). Empty for a non-positive size.
std::vector<std::uint8_t> BuildRoiMask(int width, int height, std::uint8_t shape);

// One-shot regions: radius 1, 2, 4 or 8 (the "Tiny", "Small", "Medium", "Large" sizes).
inline constexpr int kOneShotRadii[4] = {1, 2, 4, 8};
bool IsOneShotRadius(int r);
// A click at (s, l) inside the image: the square (shape 0) or circle (shape 2) of radius r, held to the image,
// finished. nullopt for a click outside the image or a radius that is not one of the four.
std::optional<Roi> OneShotRoi(const RoiImageGeometry& g, int s, int l, int radius, bool circle);

// The automatic region from (left, top) to (right, bottom), finished; nullopt (kAutoRoiOutOfBounds) when
// right >= samples or bottom >= lines, or a corner lies before the image.
inline constexpr std::string_view kAutoRoiOutOfBounds = "Automatic Roi out of bounds!";
std::optional<Roi> AutomaticRoi(const RoiImageGeometry& g, int left, int top, int right, int bottom);

}  // namespace orv
