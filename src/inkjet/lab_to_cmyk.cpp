#include "inkjet/lab_to_cmyk.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "common/rounding.h"

namespace orv {

std::string CheckConversionParams(const ConversionParams& p) {
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!finite(p.kL) || p.kL == 0.0) return "The L* coefficient must be a number other than 0";
  if (!finite(p.ka) || p.ka == 0.0) return "The a* coefficient must be a number other than 0";
  if (!finite(p.kb) || p.kb == 0.0) return "The b* coefficient must be a number other than 0";
  if (!finite(p.threshold)) return "The L* threshold must be a number";
  if (!finite(p.radius) || !(p.radius > 0.0)) return "The delta radius must be a number above 0";
  if (!finite(p.beta)) return "Beta must be a number";
  if (!finite(p.de)) return "The DE threshold must be a number";
  return {};
}

std::uint8_t InkByte(std::int32_t ink) {
  const std::int64_t v = RoundHalfEven(static_cast<double>(ink) * 255.0 / 100.0);
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// A k-d tree over the weighted coordinates (kL L, ka a, kb b) of the entries. It only decides which entries are
// looked at: every entry it cannot rule out is measured with the exact D, and an entry is ruled out only when
// the lower bound of its box exceeds the best D (or the radius) by more than the rounding error that separates
// the weighted coordinates from the exact D, so the choices equal those of the whole-table walk.
struct LabToCmyk::Tree {
  struct Node {
    std::array<double, 3> lo, hi;
    std::int32_t left = -1, right = -1;  // children, or -1 for a leaf
    std::int32_t begin = 0, end = 0;     // leaf: range of `order`
  };
  static constexpr int kLeafSize = 8;
  // Beyond this magnitude of weighted coordinates the error bound below is not worth trusting: walk the table.
  static constexpr double kMaxCoordinate = 1e12;

  std::vector<Node> nodes;
  std::vector<std::int32_t> order;              // entry indices in leaf order
  std::vector<std::array<double, 3>> points;    // weighted coordinates in leaf order
  std::vector<std::array<double, 3>> lab;       // the entries' own L*, a*, b* in leaf order (compact to scan)
  std::array<double, 3> k{};
  double slack = 0.0;  // absolute allowance for rounding in the weighted coordinates
  std::vector<std::array<double, 3>> entryLab;  // L*, a*, b* by entry index, while building

  std::int32_t Build(std::vector<std::pair<std::array<double, 3>, std::int32_t>>& items, std::int32_t begin,
                     std::int32_t end) {
    Node n;
    n.lo = n.hi = items[static_cast<std::size_t>(begin)].first;
    for (std::int32_t i = begin; i < end; ++i)
      for (int d = 0; d < 3; ++d) {
        n.lo[d] = std::min(n.lo[d], items[static_cast<std::size_t>(i)].first[d]);
        n.hi[d] = std::max(n.hi[d], items[static_cast<std::size_t>(i)].first[d]);
      }
    const auto id = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(n);
    if (end - begin <= kLeafSize) {
      nodes[static_cast<std::size_t>(id)].begin = static_cast<std::int32_t>(order.size());
      for (std::int32_t i = begin; i < end; ++i) {
        order.push_back(items[static_cast<std::size_t>(i)].second);
        points.push_back(items[static_cast<std::size_t>(i)].first);
        lab.push_back(entryLab[static_cast<std::size_t>(items[static_cast<std::size_t>(i)].second)]);
      }
      nodes[static_cast<std::size_t>(id)].end = static_cast<std::int32_t>(order.size());
      return id;
    }
    int axis = 0;
    for (int d = 1; d < 3; ++d)
      if (n.hi[d] - n.lo[d] > n.hi[axis] - n.lo[axis]) axis = d;
    const std::int32_t mid = begin + (end - begin) / 2;
    std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                     [axis](const auto& x, const auto& y) { return x.first[axis] < y.first[axis]; });
    const std::int32_t left = Build(items, begin, mid);
    const std::int32_t right = Build(items, mid, end);
    nodes[static_cast<std::size_t>(id)].left = left;
    nodes[static_cast<std::size_t>(id)].right = right;
    return id;
  }

  static double BoxDistance2(const Node& n, const std::array<double, 3>& q) {
    double s = 0.0;
    for (int d = 0; d < 3; ++d) {
      double g = 0.0;
      if (q[d] < n.lo[d])
        g = n.lo[d] - q[d];
      else if (q[d] > n.hi[d])
        g = q[d] - n.hi[d];
      s += g * g;
    }
    return s;
  }
};

LabToCmyk::LabToCmyk(TColorDataArray table, const ConversionParams& params, SearchKind kind)
    : table_(std::move(table)), params_(params), kind_(kind) {
  if (kind_ != SearchKind::kTree || table_.empty()) return;
  auto tree = std::make_unique<Tree>();
  tree->k = {params_.kL, params_.ka, params_.kb};
  std::vector<std::pair<std::array<double, 3>, std::int32_t>> items;
  items.reserve(table_.size());
  double magnitude = 0.0;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const TColorData& e = table_[i];
    const std::array<double, 3> p{tree->k[0] * e.L, tree->k[1] * e.a, tree->k[2] * e.b};
    for (double v : p) {
      if (!std::isfinite(v) || std::abs(v) > Tree::kMaxCoordinate) return;  // no tree: the table walk
      magnitude = std::max(magnitude, std::abs(v));
    }
    items.emplace_back(p, static_cast<std::int32_t>(i));
  }
  tree->slack = 1e-9 * (1.0 + magnitude);
  tree->entryLab.reserve(table_.size());
  for (const TColorData& e : table_) tree->entryLab.push_back({e.L, e.a, e.b});
  tree->nodes.reserve(2 * table_.size() / Tree::kLeafSize + 8);
  tree->Build(items, 0, static_cast<std::int32_t>(items.size()));
  tree->entryLab = {};
  tree_ = std::move(tree);
}

LabToCmyk::~LabToCmyk() = default;

namespace {

// D, the one expression both searches use.
inline double WeightedDistance(const ConversionParams& p, double eL, double ea, double eb, double L, double a,
                               double b) {
  const double dL = p.kL * (eL - L);
  const double da = p.ka * (ea - a);
  const double db = p.kb * (eb - b);
  return std::sqrt(dL * dL + da * da + db * db);
}

}  // namespace

double LabToCmyk::Distance(const TColorData& e, double L, double a, double b) const {
  return WeightedDistance(params_, e.L, e.a, e.b, L, a, b);
}

std::int32_t LabToCmyk::Nearest(double L, double a, double b) const {
  if (table_.empty()) return -1;
  const std::array<double, 3> q{tree_ ? tree_->k[0] * L : 0.0, tree_ ? tree_->k[1] * a : 0.0,
                                tree_ ? tree_->k[2] * b : 0.0};
  const bool useTree = tree_ && std::abs(q[0]) <= Tree::kMaxCoordinate && std::abs(q[1]) <= Tree::kMaxCoordinate &&
                       std::abs(q[2]) <= Tree::kMaxCoordinate;
  if (!useTree) {
    std::int32_t best = 0;
    double bestD = Distance(table_[0], L, a, b);
    for (std::size_t i = 1; i < table_.size(); ++i) {
      const double d = Distance(table_[i], L, a, b);
      if (d < bestD) {
        bestD = d;
        best = static_cast<std::int32_t>(i);
      }
    }
    return best;
  }
  const Tree& t = *tree_;
  const double slack = t.slack + 1e-9 * (std::abs(q[0]) + std::abs(q[1]) + std::abs(q[2]));
  // Neighbouring pixels mostly share their nearest entry: starting from the last one found bounds the search
  // at once. It is a real entry with its exact D, so the rules below still pick the same winner.
  std::int32_t best = -1;
  double bestD = INFINITY;
  if (hint_ >= 0 && static_cast<std::size_t>(hint_) < table_.size()) {
    best = hint_;
    bestD = Distance(table_[static_cast<std::size_t>(hint_)], L, a, b);
  }
  std::int32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Tree::Node& n = t.nodes[static_cast<std::size_t>(stack[--top])];
    const double limit = bestD + slack;
    if (best >= 0 && Tree::BoxDistance2(n, q) > limit * limit) continue;
    if (n.left < 0) {
      for (std::int32_t i = n.begin; i < n.end; ++i) {
        const std::int32_t idx = t.order[static_cast<std::size_t>(i)];
        const auto& e = t.lab[static_cast<std::size_t>(i)];
        const double d = WeightedDistance(params_, e[0], e[1], e[2], L, a, b);
        if (d < bestD || (d == bestD && idx < best)) {
          bestD = d;
          best = idx;
        }
      }
      continue;
    }
    // The nearer child is searched first (pushed last).
    const Tree::Node& l = t.nodes[static_cast<std::size_t>(n.left)];
    const Tree::Node& r = t.nodes[static_cast<std::size_t>(n.right)];
    if (Tree::BoxDistance2(l, q) <= Tree::BoxDistance2(r, q)) {
      stack[top++] = n.right;
      stack[top++] = n.left;
    } else {
      stack[top++] = n.left;
      stack[top++] = n.right;
    }
  }
  hint_ = best;
  return best;
}

void LabToCmyk::Neighbours(double L, double a, double b) {
  neighbours_.clear();
  const double radius = params_.radius;
  std::array<double, 3> q{};
  bool useTree = tree_ != nullptr;
  if (useTree) {
    q = {tree_->k[0] * L, tree_->k[1] * a, tree_->k[2] * b};
    for (double v : q) useTree = useTree && std::abs(v) <= Tree::kMaxCoordinate;
  }
  if (!useTree) {
    for (std::size_t i = 0; i < table_.size(); ++i) {
      const double d = Distance(table_[i], L, a, b);
      if (d < radius) neighbours_.emplace_back(static_cast<std::int32_t>(i), d);
    }
    return;
  }
  const Tree& t = *tree_;
  const double limit = radius + t.slack + 1e-9 * (std::abs(q[0]) + std::abs(q[1]) + std::abs(q[2]));
  const double limit2 = limit * limit;
  std::int32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Tree::Node& n = t.nodes[static_cast<std::size_t>(stack[--top])];
    if (Tree::BoxDistance2(n, q) > limit2) continue;
    if (n.left < 0) {
      for (std::int32_t i = n.begin; i < n.end; ++i) {
        const auto& e = t.lab[static_cast<std::size_t>(i)];
        const double d = WeightedDistance(params_, e[0], e[1], e[2], L, a, b);
        if (d < radius) neighbours_.emplace_back(t.order[static_cast<std::size_t>(i)], d);
      }
      continue;
    }
    stack[top++] = n.left;
    stack[top++] = n.right;
  }
  // The sums run in table order, as the table walk adds them.
  std::sort(neighbours_.begin(), neighbours_.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
}

PixelResult LabToCmyk::Convert(double L, double a, double b) {
  PixelResult r;
  const ConversionParams& p = params_;
  auto takeNearest = [&] {
    if (r.nearest < 0) r.nearest = Nearest(L, a, b);
  };
  auto inksOf = [&](std::int32_t idx) {
    const TColorData& e = table_[static_cast<std::size_t>(idx)];
    r.inks = {e.C, e.M, e.Y, e.K};
  };
  if (p.interpolation) {
    if (L < p.threshold) Neighbours(L, a, b);
    else neighbours_.clear();
    if (neighbours_.empty()) {
      r.paper = true;
    } else {
      double S = 0.0;
      std::array<double, 4> sums{};
      for (const auto& [idx, d] : neighbours_) {
        const double w = std::exp(-d * p.beta / p.radius);
        const TColorData& e = table_[static_cast<std::size_t>(idx)];
        S += w;
        sums[0] += w * e.C;
        sums[1] += w * e.M;
        sums[2] += w * e.Y;
        sums[3] += w * e.K;
      }
      // All weights underflowed (S = 0), or a negative beta made them overflow: the nearest entry's inks.
      if (S == 0.0 || !std::isfinite(S)) {
        takeNearest();
        inksOf(r.nearest);
      } else {
        for (int i = 0; i < 4; ++i) {
          const double v = sums[static_cast<std::size_t>(i)] / S;
          r.inks[static_cast<std::size_t>(i)] =
              static_cast<std::int32_t>(std::min<std::int64_t>(RoundHalfEven(std::min(v, 1e6)), 100));
        }
      }
    }
  } else if (L > p.threshold) {
    r.paper = true;
  } else {
    takeNearest();
    inksOf(r.nearest);
  }
  if (p.reproducibility) {
    takeNearest();
    const TColorData& e = table_[static_cast<std::size_t>(r.nearest)];
    const double dL = e.L - L, da = e.a - a, db = e.b - b;
    const double dE = std::sqrt(dL * dL + da * da + db * db);
    r.outOfGamut = dE > p.de;
    r.tested = true;
  }
  for (int i = 0; i < 4; ++i) r.bytes[static_cast<std::size_t>(i)] = InkByte(r.inks[static_cast<std::size_t>(i)]);
  return r;
}

std::string TiffCompletionText(bool reproducibility, std::int64_t tested, std::int64_t outOfGamut) {
  std::string text(kProfilingCompletedText);
  if (reproducibility && tested != 0) {
    const double pct = static_cast<double>(tested - outOfGamut) / static_cast<double>(tested) * 100.0;
    text += " " + std::string(kInGamutText) + FormatFixed(pct, 15, 1) + "%";
  }
  return text;
}

std::optional<std::string> ImageCompletionText(std::int64_t tested, std::int64_t outOfGamut) {
  if (tested == 0) return std::nullopt;
  const double pct = static_cast<double>(tested - outOfGamut) * 100.0 / static_cast<double>(tested);
  return std::string(kProfilingCompletedText) + "\n" + std::string(kInGamutText) + FormatFixed(pct, 15, 1) + "%.";
}

}  // namespace orv
