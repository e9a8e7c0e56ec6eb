/*
 * Turns a measured calibration pattern into a printer response curve, and that curve, against a
 * reference, into Photoshop curve control points. AnalysePattern measures each level square in the
 * chosen mode, places level i at x = i·100/n and appends point n at x = 100. It then hands a copy
 * of the raw points to CorrectCurve, which runs MakeMonotone, SmoothCurve and MakeMonotone again
 * before fixing the masstone and background. CreatePSControlPoints calls ElaborateCurves, which
 * takes y from the reference (rescaled when asked) and lets InverseCurve find the acquired x for
 * each y. It then samples those x values at 3 to 16 evenly spaced positions, scaled from 0..100 to
 * 0..255.
 */
#include "inkjet/curves.h"

#include <algorithm>
#include <cmath>

#include "common/rounding.h"
#include "sif/spectral_image.h"

namespace orv {

std::string_view CurveModeAxisTitle(CurveMode mode) {
  switch (mode) {
    case CurveMode::kLightness:
      return "L*";
    case CurveMode::kReflectanceMean:
      return "R (mean)";
    case CurveMode::kKubelkaMunk:
      return "K-M T (mean)";
  }
  // Reached only for a value outside the three enumerators, which gets an empty title.
  return "";
}

// Removes drops in y, scanning left to right. A drop at i is bridged by a straight line from point
// i-1 to point e; for i = 1 the line starts at point 0, first lowered to y(1). Afterwards any
// point above the last point is pulled down. Example with x 0, 33, 67, 100 and y 10, 30, 20, 40:
// the drop at 2 gives e = 3 and y(2) = 30 + 34·10/67 ≈ 35.07. No point then exceeds 40, so the
// result is 10, 30, 35.07, 40.
void MakeMonotone(TPuntoArray& pts) {
  const int p = static_cast<int>(pts.size());
  auto X = [&](int k) { return static_cast<double>(pts[static_cast<std::size_t>(k)].x); };
  auto Y = [&](int k) { return static_cast<double>(pts[static_cast<std::size_t>(k)].y); };
  auto set = [&](int k, double v) { pts[static_cast<std::size_t>(k)].y = static_cast<float>(v); };
  int e = 1;
  // Y reads the array as it is being rewritten, so each test after a bridge sees the bridged
  // values.
  for (int i = 1; i < p; ++i) {
    if (!(Y(i) < Y(i - 1))) continue;
    // e: the first index of the final run of points not below y(i-1); unchanged when the last point is below.
    for (int k = p - 1; k >= i; --k) {
      if (Y(k) < Y(i - 1)) break;
      e = k;
    }
    if (i == 1) {
      set(0, Y(1));
      for (int k = 1; k <= e - 1; ++k) set(k, Y(0) + (X(k) - X(0)) * (Y(e) - Y(0)) / (X(e) - X(0)));
    } else {
      for (int k = i; k <= e - 1; ++k)
        set(k, Y(i - 1) + (X(k) - X(i - 1)) * (Y(e) - Y(i - 1)) / (X(e) - X(i - 1)));
    }
  }
  if (p < 2) return;
  // j: the first point before the last whose y exceeds the last y; -1 when none does.
  int j = -1;
  for (int k = 0; k <= p - 2; ++k)
    if (Y(k) > Y(p - 1)) {
      j = k;
      break;
    }
  if (j < 0) return;
  if (j == 0) {
    // No point before the first one above the last: the points above the last are held at its value.
    const double last = Y(p - 1);
    for (int k = 0; k <= p - 2; ++k)
      if (Y(k) > last) set(k, last);
    return;
  }
  // Points from j on are replaced by the line from point j-1 to the last point; at k = p-1 the
  // formula gives the last y back unchanged.
  for (int k = j; k <= p - 1; ++k)
    set(k, Y(j - 1) + (X(k) - X(j - 1)) * (Y(p - 1) - Y(j - 1)) / (X(p - 1) - X(j - 1)));
}

// Weights for j = -a .. a with sigma = a/3, not normalised. For a = 2, sigma ≈ 0.667 and the
// weights are about 0.0067, 0.195, 0.6, 0.195, 0.0067, summing to about 1.003. An a below 1 gives
// an empty kernel.
std::vector<double> SmoothingKernel(int a) {
  std::vector<double> g;
  if (a < 1) return g;
  const double sigma = static_cast<double>(a) / 3.0;
  for (int j = -a; j <= a; ++j)
    g.push_back((0.4 / sigma) * std::exp(-static_cast<double>(j) * j / (2.0 * sigma * sigma)));
  return g;
}

void SmoothCurve(TPuntoArray& pts, int a) {
  const int p = static_cast<int>(pts.size());
  if (p < 2 || a < 1) return;
  auto X = [&](int k) { return static_cast<double>(pts[static_cast<std::size_t>(k)].x); };
  auto Y = [&](int k) { return static_cast<double>(pts[static_cast<std::size_t>(k)].y); };
  // delta is the spacing of the 101 samples; sample o sits at x = o·delta, so the grid starts at x
  // = 0 rather than at X(0).
  const double delta = (X(p - 1) - X(0)) / 100.0;
  if (!(delta != 0.0) || !std::isfinite(delta)) return;
  const std::vector<double> g = SmoothingKernel(a);

  // The first point with the smallest distance of its x to v.
  auto nearestPoint = [&](double v) {
    int t = 0;
    double best = std::fabs(X(0) - v);
    for (int k = 1; k < p; ++k) {
      const double d = std::fabs(X(k) - v);
      if (d < best) {
        best = d;
        t = k;
      }
    }
    return t;
  };
  auto lerp = [&](int k0, int k1, double v) {
    if (X(k1) == X(k0)) return Y(k0);
    return Y(k0) + (v - X(k0)) * (Y(k1) - Y(k0)) / (X(k1) - X(k0));
  };

  std::array<double, 101> s{};
  s[0] = Y(0);
  s[100] = Y(p - 1);
  // Interior samples are read off the curve by linear interpolation with the neighbour on the
  // sample's side of its nearest point; beyond the first or last point the end value is held.
  for (int o = 1; o <= 99; ++o) {
    const double v = o * delta;
    const int t = nearestPoint(v);
    if (v == X(t))
      s[o] = Y(t);
    else if (v > X(t))
      s[o] = t + 1 < p ? lerp(t, t + 1, v) : Y(t);
    else
      s[o] = t > 0 ? lerp(t - 1, t, v) : Y(t);
  }

  // In place and in order: lower samples already hold their smoothed values.
  for (int o = 0; o <= 100; ++o) {
    double sum = 0.0;
    for (int j = -a; j <= a; ++j) {
      const int q = o + j;
      // Neighbours outside 1..99 are replaced by the sample itself, so the end samples s[0] and
      // s[100] are smoothed too and are never mixed with each other.
      const double v = (q >= 1 && q <= 99) ? s[static_cast<std::size_t>(q)] : s[static_cast<std::size_t>(o)];
      sum += g[static_cast<std::size_t>(j + a)] * v;
    }
    s[static_cast<std::size_t>(o)] = sum;
  }

  std::vector<double> out(static_cast<std::size_t>(p));
  out[0] = s[0];
  out[static_cast<std::size_t>(p - 1)] = s[100];
  // Each interior point takes the grid value at its x, interpolated between its nearest grid index
  // w and the neighbouring index; the end points take the smoothed end samples. With x 0, 25, 50,
  // 75, 100, delta is 1 and point 1 reads s[25] directly.
  for (int k = 1; k < p - 1; ++k) {
    const double xk = X(k);
    int w = 0;
    double best = std::fabs(xk);
    for (int q = 1; q <= 100; ++q) {
      const double d = std::fabs(xk - q * delta);
      if (d < best) {
        best = d;
        w = q;
      }
    }
    const double wd = w * delta;
    double v;
    if (wd == xk)
      v = s[static_cast<std::size_t>(w)];
    else if (wd < xk)
      v = w < 100 ? s[static_cast<std::size_t>(w)] + (xk - wd) * (s[static_cast<std::size_t>(w + 1)] -
                                                                  s[static_cast<std::size_t>(w)]) / delta
                  : s[100];
    else
      v = w > 0 ? s[static_cast<std::size_t>(w - 1)] + (xk - (w - 1) * delta) * (s[static_cast<std::size_t>(w)] -
                                                                                  s[static_cast<std::size_t>(w - 1)]) /
                                                          delta
                : s[0];
    out[static_cast<std::size_t>(k)] = v;
  }
  // Only y is written back; every x stays as it was.
  for (int k = 0; k < p; ++k) pts[static_cast<std::size_t>(k)].y = static_cast<float>(out[static_cast<std::size_t>(k)]);
}

void CorrectCurve(TPuntoArray& pts, float& masstone, float background, const CurveCorrection& c) {
  if (c.monotone) MakeMonotone(pts);
  if (c.smoothing) SmoothCurve(pts, c.halfWidth);
  // The last monotone pass works on the smoothed values, so the drop correction is applied after
  // the smoothing as well as before it.
  if (c.monotone) MakeMonotone(pts);
  if (pts.empty()) return;
  // The masstone is only ever lowered here, never raised. The last point is set to the background
  // whatever smoothing made of it.
  if (pts.front().y < masstone) masstone = pts.front().y;
  pts.back().y = background;
}

namespace {

// x of level i of n: for n = 4 the levels sit at 0, 25, 50 and 75, and AnalysePattern adds point n
// at 100.
float LevelX(int i, int n) { return static_cast<float>(static_cast<double>(i) * 100.0 / n); }

// Kubelka-Munk transmittance of a level from the masstone, background and level reflectance of one band.
double KubelkaMunkT(double Rm, double Rg, double R) {
  // A field without reflectance gives no ink constant: that band contributes nothing.
  if (!(Rm > 0.0) || !(Rg > 0.0)) return 0.0;
  const double a = 1.0 + (1.0 - Rm) * (1.0 - Rm) / (2.0 * Rm);
  const double d = 1.0 - (2.0 * a - R) * Rg;
  // A zero denominator gives R0 = 0 instead of a division by zero.
  const double R0 = d != 0.0 ? (R - Rg) / d : 0.0;
  const double v = (R - R0) * (1.0 / Rg - R0);
  // The result is 0 when the product under the root is not positive or when the background equals
  // R0.
  return (v > 0.0 && Rg != R0) ? std::sqrt(v) : 0.0;
}

}  // namespace

// Checks run in this order: level squares, then masstone and background squares, then, for the two
// reflectance modes only, an L*a*b* image and the band range of the first level's image. With 10
// bands, min(55, 9) = 9 is below 15 and the mode is refused. L* mode skips both image checks.
PatternAnalysisResult AnalysePattern(const CalibrationSquares& sq, CurveMode mode, const ColorimetryTables& tables,
                                     const CurveCorrection& correction, const std::function<void(int)>& progress) {
  PatternAnalysisResult result;
  const int n = static_cast<int>(sq.levels.size());
  if (n == 0) {
    result.error = kNoLevelSquaresError;
    return result;
  }
  if (!sq.masstone || !sq.background) {
    result.error = kNoReferenceSquaresError;
    return result;
  }
  const SpectralImage* image = sq.levels.front().image;
  if (mode != CurveMode::kLightness) {
    if (image && image->isLab()) {
      result.error = kLabImageModeError;
      return result;
    }
    if (!image || std::min(kCurveLastBand, image->bands() - 1) < kCurveFirstBand) {
      result.error = kNoBandsError;
      return result;
    }
  }
  PatternAnalysis an;
  an.mode = mode;
  an.n = n;
  // Working copies: the measuring lambda takes non-const squares, and `sq` is const.
  TLevelSquareS masstoneSq = *sq.masstone, backgroundSq = *sq.background;
  std::vector<TLevelSquareS> levels = sq.levels;
  bool failed = false;
  // In Kubelka-Munk mode the masstone and background are fixed at 0 and 1. Each level's y is the
  // mean of KubelkaMunkT over the bands MeanReflectancePerBand returns.
  if (mode == CurveMode::kKubelkaMunk) {
    an.masstone = 0.0f;
    an.background = 1.0f;
    const std::vector<float> rm = masstoneSq.MeanReflectancePerBand(kCurveFirstBand, kCurveLastBand);
    const std::vector<float> rg = backgroundSq.MeanReflectancePerBand(kCurveFirstBand, kCurveLastBand);
    for (int i = 0; i < n; ++i) {
      const std::vector<float> r = levels[static_cast<std::size_t>(i)].MeanReflectancePerBand(kCurveFirstBand,
                                                                                             kCurveLastBand);
      double sum = 0.0;
      for (std::size_t c = 0; c < r.size(); ++c) sum += KubelkaMunkT(rm[c], rg[c], r[c]);
      an.raw.push_back({LevelX(i, n), static_cast<float>(sum / static_cast<double>(r.size()))});
      failed = failed || levels[static_cast<std::size_t>(i)].readFailed;
      if (progress) progress(i + 1);
    }
    an.raw.push_back({100.0f, 1.0f});
  } else {
    const bool lightness = mode == CurveMode::kLightness;
    auto measure = [&](TLevelSquareS& s) {
      return lightness ? s.MeanLightness(tables) : s.MeanReflectance(kCurveFirstBand, kCurveLastBand);
    };
    an.masstone = measure(masstoneSq);
    an.background = measure(backgroundSq);
    for (int i = 0; i < n; ++i) {
      an.raw.push_back({LevelX(i, n), measure(levels[static_cast<std::size_t>(i)])});
      failed = failed || levels[static_cast<std::size_t>(i)].readFailed;
      if (progress) progress(i + 1);
    }
    an.raw.push_back({100.0f, an.background});
    // A masstone above y of point 0 is lowered to it, and the warning is kept in the analysis.
    if (an.masstone > an.raw.front().y) {
      an.warning = kMasstoneWarning;
      an.masstone = an.raw.front().y;
    }
  }
  // Read failures are gathered while measuring and reported only after every level has been
  // measured and progress given; no analysis is returned when any pixel failed.
  if (failed || masstoneSq.readFailed || backgroundSq.readFailed) {
    result.error = kUnreadablePixelsError;
    return result;
  }
  // raw keeps the measured points; only the copy in curve is corrected.
  an.curve = an.raw;
  CorrectCurve(an.curve, an.masstone, an.background, correction);
  result.analysis = std::move(an);
  return result;
}

// For each work y, the acquired point nearest in y (the first on ties) is found. x is interpolated
// along the acquired segment on y's side of that point, and held at the end x beyond the first or
// last point. Example: acquired (0,10), (50,30), (100,50) and y = 35: point 1 is nearest and y ≥
// 30, so x = 50 + 5·50/20 = 62.5.
void InverseCurve(const TPuntoArray& acq, TPuntoArray& work) {
  if (acq.empty()) return;
  const std::size_t last = acq.size() - 1;
  auto ax = [&](std::size_t k) { return static_cast<double>(acq[k].x); };
  auto ay = [&](std::size_t k) { return static_cast<double>(acq[k].y); };
  auto interpolate = [&](std::size_t k0, std::size_t k1, double y) {
    return ax(k0) + (y - ay(k0)) * (ax(k1) - ax(k0)) / (ay(k1) - ay(k0));
  };
  for (TPunto& w : work) {
    const double y = w.y;
    // A y not above -100, NaN included, is copied into x as it is.
    if (!(y > -100.0)) {
      w.x = w.y;
      continue;
    }
    std::size_t j = 0;
    double best = std::fabs(y - ay(0));
    for (std::size_t k = 1; k <= last; ++k) {
      const double d = std::fabs(y - ay(k));
      if (d < best) {
        best = d;
        j = k;
      }
    }
    double x;
    if (y >= ay(j)) {
      if (j == last)
        x = ax(j);
      else if (ay(j + 1) == ay(j))
        x = 0.0;
      else
        x = interpolate(j, j + 1, y);
    } else {
      // A flat segment after the nearest point gives x = 0 here, as in the branch above, before
      // the first-point case is tried.
      if (j != last && ay(j + 1) == ay(j))
        x = 0.0;
      else if (j == 0)
        x = ax(0);
      else
        x = interpolate(j - 1, j, y);
    }
    w.x = static_cast<float>(x);
  }
}

std::optional<TPuntoArray> ElaborateCurves(const CurveSet& acquired, const CurveSet& reference, bool rescaling,
                                           std::string* error) {
  // work has one point per acquired point; reference points missing past the end of its curve
  // count as y = 0.
  TPuntoArray work(acquired.curve.size());
  // Kubelka-Munk mode is never rescaled, whatever `rescaling` says.
  const bool rescale = rescaling && acquired.mode != CurveMode::kKubelkaMunk;
  if (rescale && reference.background == reference.masstone) {
    if (error) *error = kRescaleRefusedError;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < work.size(); ++i) {
    const double ry = i < reference.curve.size() ? reference.curve[i].y : 0.0;
    // Rescaling maps the reference's masstone..background onto the acquired ones. With reference
    // 20..90, acquired 10..95 and ry = 55, y = 10 + 35/70·85 = 52.5.
    if (rescale)
      work[i].y = static_cast<float>(
          acquired.masstone + (ry - reference.masstone) /
                                  (static_cast<double>(reference.background) - reference.masstone) *
                                  (static_cast<double>(acquired.background) - acquired.masstone));
    else
      work[i].y = static_cast<float>(ry);
  }
  InverseCurve(acquired.curve, work);
  return work;
}

namespace {

// NaN and values up to 0 give 0, values of 255 and above give 255, and the rest are rounded by
// RoundHalfEven.
std::uint8_t ControlByte(double v) {
  // Control points hold bytes: clamp instead of letting a curve outside 0..100 wrap around.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(std::min<std::int64_t>(RoundHalfEven(v), 255));
}

}  // namespace

// An empty acquired curve and a null reference give the same error. The mode check comes before
// any curve is built.
PSControlPointsResult CreatePSControlPoints(const CurveSet& acquired, const CurveSet* reference, int count,
                                            bool rescaling) {
  PSControlPointsResult r;
  if (acquired.curve.empty() || !reference) {
    r.error = kReferenceNotLoadedError;
    return r;
  }
  if (reference->mode != acquired.mode) {
    r.error = kDifferentModesExportError;
    return r;
  }
  std::string why;
  auto work = ElaborateCurves(acquired, *reference, rescaling, &why);
  if (!work) {
    // An ElaborateCurves failure without a message falls back to kPointArraysError.
    r.error = why.empty() ? std::string(kPointArraysError) : why;
    return r;
  }
  r.work = std::move(*work);
  // Clamping also keeps count - 1 at 2 or more for the divisions below.
  count = std::clamp(count, kMinControlPoints, kMaxControlPoints);
  const int n = static_cast<int>(r.work.size()) - 1;
  // Control point i sits at t = i·n/(count-1) along the work points and takes their x,
  // interpolated between points c and c+1 and scaled by 255/100. Its input is i·255/(count-1).
  // With n = 4 and count = 3, point 1 has t = 2, output work[2].x·2.55 and input 127.5, rounded by
  // RoundHalfEven.
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * n / (count - 1);
    const int c = static_cast<int>(std::trunc(t));
    const double g = t - c;
    double out;
    // The last control point, with t = n, reads point n alone, since c + 1 would be past the end.
    if (c >= n)
      out = static_cast<double>(r.work[static_cast<std::size_t>(n)].x) * 255.0 / 100.0;
    else
      out = (g * r.work[static_cast<std::size_t>(c + 1)].x + (1.0 - g) * r.work[static_cast<std::size_t>(c)].x) *
            255.0 / 100.0;
    const double in = static_cast<double>(i) * 255.0 / (count - 1);
    r.points.push_back({ControlByte(out), static_cast<std::uint8_t>(RoundHalfEven(in))});
  }
  return r;
}

}  // namespace orv
