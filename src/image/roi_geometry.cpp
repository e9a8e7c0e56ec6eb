/*
 * Turns mouse positions into regions of interest in pixels and millimetres, then finishes them
 * into masks. BeginRoi starts a one-pixel region at the press. DragRoi keeps its signed extent as
 * the mouse moves. ReleaseRoi or FinishRoi makes the extent positive, holds it to the image,
 * builds the mask and sets the bounds x0 to y1. OneShotRoi and AutomaticRoi skip the drag and hand
 * FinishRoi a fixed far corner.
 */
#include "image/roi_geometry.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "sif/spectral_image.h"

namespace orv {

RoiImageGeometry RoiGeometryOf(const SpectralImage& image) {
  return {image.samples(), image.lines(), image.mmPerSample(), image.mmPerLine()};
}

std::size_t Roi::MaskPixels() const {
  return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), std::uint8_t{1}));
}

Roi BeginRoi(const RoiImageGeometry& g, int s, int l, std::uint8_t shape) {
  Roi roi;
  roi.shape = shape;
  roi.left = s;
  roi.top = l;
  roi.width = 1;
  roi.height = 1;
  // Pixel index times scale: pixel 10 at 0.5 mm per pixel gives 5 mm.
  roi.absLeft = static_cast<float>(s) * g.mmPerPixelX;
  roi.absTop = static_cast<float>(l) * g.mmPerPixelY;
  return roi;
}

void DragRoi(Roi& roi, const RoiImageGeometry& g, int s, int l) {
  roi.width = DragExtent(roi.left, s);
  roi.height = DragExtent(roi.top, l);
  // Unlike the pixel extent, there is no +1 here: a drag from 10 to 12 gives width 3 but an
  // absWidth of two pixels' worth.
  roi.absWidth = static_cast<float>(s - roi.left) * g.mmPerPixelX;
  roi.absHeight = static_cast<float>(l - roi.top) * g.mmPerPixelY;
}

void NormaliseRoi(Roi& roi, const RoiImageGeometry& g) {
  if (roi.width == 0) roi.width = 1;
  if (roi.height == 0) roi.height = 1;
  // A drag from 10 to 7 has width -4, so left becomes 10 - 4 + 1 = 7 and width 4, covering 7..10,
  // with an absWidth of three pixels' worth, as a rightward drag from 7 to 10 gives.
  if (roi.width < 0) {
    roi.left = roi.left + roi.width + 1;
    roi.width = -roi.width;
    roi.absLeft = static_cast<float>(roi.left) * g.mmPerPixelX;
    roi.absWidth = static_cast<float>(roi.width - 1) * g.mmPerPixelX;
  }
  if (roi.height < 0) {
    roi.top = roi.top + roi.height + 1;
    roi.height = -roi.height;
    roi.absTop = static_cast<float>(roi.top) * g.mmPerPixelY;
    roi.absHeight = static_cast<float>(roi.height - 1) * g.mmPerPixelY;
  }
}

std::vector<std::uint8_t> BuildRoiMask(int width, int height, std::uint8_t shape) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (!IsEllipseShape(shape)) return std::vector<std::uint8_t>(count, 1);
  std::vector<std::uint8_t> mask(count, 0);
  const double w = width;
  const double h = height;
  const double cx = w / 2.0;
  const double cy = h / 2.0;
  // Example: 4 x 4 takes the second branch with c = 0, so both foci sit at the centre and the mask
  // is the disc of pixel centres within 2 of it.
  if (width < height) {
    // Tall: foci on the vertical centre line, inside when the distance sum is below the height.
    const double c = std::sqrt(cy * cy - cx * cx);
    const double f1 = cy - c;
    const double f2 = cy + c;
    for (int y = 0; y < height; ++y) {
      const double py = y + 0.5;
      for (int x = 0; x < width; ++x) {
        const double px = x + 0.5 - cx;
        const double d = std::sqrt(px * px + (py - f1) * (py - f1)) + std::sqrt(px * px + (py - f2) * (py - f2));
        if (d < h) mask[static_cast<std::size_t>(y) * width + x] = 1;
      }
    }
  } else {
    // Wide or round: foci on the horizontal centre line, inside when the distance sum is at most the width.
    const double c = std::sqrt(cx * cx - cy * cy);
    const double f1 = cx - c;
    const double f2 = cx + c;
    for (int y = 0; y < height; ++y) {
      const double py = y + 0.5 - cy;
      for (int x = 0; x < width; ++x) {
        const double px = x + 0.5;
        const double d = std::sqrt((px - f1) * (px - f1) + py * py) + std::sqrt((px - f2) * (px - f2) + py * py);
        if (d <= w) mask[static_cast<std::size_t>(y) * width + x] = 1;
      }
    }
  }
  return mask;
}

bool FinishRoi(Roi& roi, const RoiImageGeometry& g, std::optional<std::pair<int, int>> farCorner) {
  // Works on a copy, so a refusal leaves the caller's region as it was.
  Roi r = roi;
  if (farCorner) {
    const int fs = std::clamp(farCorner->first, 0, std::max(0, g.samples - 1));
    const int fl = std::clamp(farCorner->second, 0, std::max(0, g.lines - 1));
    r.width = DragExtent(r.left, fs);
    r.height = DragExtent(r.top, fl);
    r.absWidth = static_cast<float>(fs - r.left) * g.mmPerPixelX;
    r.absHeight = static_cast<float>(fl - r.top) * g.mmPerPixelY;
  }
  NormaliseRoi(r, g);
  // Normalisation comes first, so left and top are the lowest column and row when they are tested
  // and clipped.
  if (r.left < 0 || r.top < 0 || r.left >= g.samples || r.top >= g.lines) return false;
  // The far side never reaches past the last sample or line.
  if (r.width > g.samples - r.left) r.width = g.samples - r.left;
  // Rows go the same way: with 100 lines, top 95 and height 10 become height 5.
  if (r.height > g.lines - r.top) r.height = g.lines - r.top;
  // A mask too large to allocate refuses the region.
  try {
    r.mask = BuildRoiMask(r.width, r.height, r.shape);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (r.mask.empty()) return false;
  r.x0 = r.left;
  r.y0 = r.top;
  // The bounds are inclusive: left 7 and width 4 give x0 7 and x1 10.
  r.x1 = r.left + r.width - 1;
  r.y1 = r.top + r.height - 1;
  roi = std::move(r);
  return true;
}

bool ReleaseRoi(Roi& roi, const RoiImageGeometry& g, int s, int l, std::optional<std::pair<int, int>> autoFarCorner) {
  s = std::clamp(s, 0, std::max(0, g.samples - 1));
  l = std::clamp(l, 0, std::max(0, g.lines - 1));
  Roi r = roi;
  DragRoi(r, g, s, l);
  // A given autoFarCorner replaces the dragged extent, leaving only the press point.
  if (!FinishRoi(r, g, autoFarCorner)) return false;
  roi = std::move(r);
  return true;
}

bool IsOneShotRadius(int r) { return std::find(std::begin(kOneShotRadii), std::end(kOneShotRadii), r) != std::end(kOneShotRadii); }

std::optional<Roi> OneShotRoi(const RoiImageGeometry& g, int s, int l, int radius, bool circle) {
  if (!IsOneShotRadius(radius) || s < 0 || l < 0 || s >= g.samples || l >= g.lines) return std::nullopt;
  // Example: radius 4 at (2, 50) on 100 x 100 runs from (0, 46) to (6, 54), 7 x 9 pixels; at an
  // edge the box is cut, not shifted.
  Roi roi = BeginRoi(g, std::max(0, s - radius), std::max(0, l - radius), circle ? kRoiCircle : kRoiRectangle);
  if (!FinishRoi(roi, g, std::pair{std::min(g.samples - 1, s + radius), std::min(g.lines - 1, l + radius)}))
    return std::nullopt;
  return roi;
}

std::optional<Roi> AutomaticRoi(const RoiImageGeometry& g, int left, int top, int right, int bottom) {
  if (right >= g.samples || bottom >= g.lines || left < 0 || top < 0 || left >= g.samples || top >= g.lines ||
      right < 0 || bottom < 0)
    return std::nullopt;
  // A right before left gives a negative extent, which FinishRoi turns around.
  Roi roi = BeginRoi(g, left, top, kRoiRectangle);
  if (!FinishRoi(roi, g, std::pair{right, bottom})) return std::nullopt;
  return roi;
}

}  // namespace orv
