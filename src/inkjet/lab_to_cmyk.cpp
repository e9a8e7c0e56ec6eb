#include "inkjet/lab_to_cmyk.h"

#include <algorithm>
#include <cmath>
#include <span>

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

namespace {

std::uint8_t InkByteOf(std::int32_t ink) {
  const std::int64_t v = RoundHalfEven(static_cast<double>(ink) * 255.0 / 100.0);
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

const std::array<std::uint8_t, 101> kInkBytes = [] {
  std::array<std::uint8_t, 101> t{};
  for (std::int32_t i = 0; i <= 100; ++i) t[static_cast<std::size_t>(i)] = InkByteOf(i);
  return t;
}();

inline std::uint8_t FastInkByte(std::int32_t ink) {
  return ink >= 0 && ink <= 100 ? kInkBytes[static_cast<std::size_t>(ink)] : InkByteOf(ink);
}

}  // namespace

std::uint8_t InkByte(std::int32_t ink) { return FastInkByte(ink); }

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

namespace {

// D, the one expression every search uses.
inline double WeightedDistance(const ConversionParams& p, double eL, double ea, double eb, double L, double a,
                               double b) {
  const double dL = p.kL * (eL - L);
  const double da = p.ka * (ea - a);
  const double db = p.kb * (eb - b);
  return std::sqrt(dL * dL + da * da + db * db);
}

}  // namespace

// A grid of boxes over the L*a*b* range of TIFF input. Each cell lists, in table order, every entry that can be
// the nearest entry of a colour in the cell: with U the smallest over the entries of the largest distance from an
// entry to the box (no colour of the box is farther than U from that entry), an entry whose smallest distance to
// the box exceeds U cannot be nearer than it. With interpolation a second grid lists the entries whose smallest
// distance to the box is below the radius. Both bounds are widened by an allowance far above the rounding that
// separates them from D as computed; a search measures every listed entry with the exact D, so it chooses what
// the whole-table walk chooses. Only the first of entries with the same L*, a*, b* can be nearest (the same D;
// ties go to table order): later copies are left out of the nearest lists, not of the radius lists.
//
// The cells come from halving boxes, one axis at a time (the one whose weighted width is largest), each child
// keeping from its parent's list what its own bound admits: a list of a box contains the lists of its parts.
struct LabToCmyk::Grid {
  static constexpr std::array<double, 3> kLo{0.0, -128.0, -128.0};
  static constexpr std::array<double, 3> kHi{100.0, 128.0, 128.0};
  // Weighted coordinates beyond this magnitude: no grid (the tree decides, or the walk).
  static constexpr double kMaxCoordinate = 1e12;
  // Cells of the nearest lists, and the most list items either grid may hold.
  static constexpr std::size_t kNearestCells = std::size_t{1} << 16;
  static constexpr std::size_t kWithinCells = std::size_t{1} << 15;
  static constexpr std::size_t kMaxItems = std::size_t{1} << 22;
  // Lists hold 16-bit entry indices: a larger table is searched with the tree.
  using Item = std::uint16_t;
  static constexpr std::size_t kMaxEntries = 65535;

  struct Lists {
    std::array<std::size_t, 3> n{1, 1, 1};  // cells along L*, a*, b*
    std::array<double, 3> scale{};          // cells per unit along each axis
    std::vector<std::uint32_t> begin;       // cell c lists items[begin[c] .. begin[c + 1])
    std::vector<Item> items;                // entry indices, in table order within a cell

    // The cell of a colour, false outside the grid's range (NaN too).
    bool Cell(double L, double a, double b, std::size_t& cell) const {
      const double v[3] = {L, a, b};
      std::size_t c = 0;
      for (int d = 0; d < 3; ++d) {
        if (!(v[d] >= kLo[static_cast<std::size_t>(d)] && v[d] <= kHi[static_cast<std::size_t>(d)])) return false;
        auto i = static_cast<std::size_t>((v[d] - kLo[static_cast<std::size_t>(d)]) * scale[static_cast<std::size_t>(d)]);
        if (i >= n[static_cast<std::size_t>(d)]) i = n[static_cast<std::size_t>(d)] - 1;
        c = c * n[static_cast<std::size_t>(d)] + i;
      }
      cell = c;
      return true;
    }
    double Mean() const {
      return records.empty() ? 0.0 : static_cast<double>(items.size()) / static_cast<double>(records.size());
    }

    // What a search reads of a cell, in 16 bytes: a short list whole, a longer one's place in `items` (one
    // memory access for most cells, and one that can be asked for ahead).
    static constexpr std::size_t kInline = 5;
    struct Record {
      std::uint32_t begin = 0;
      std::uint16_t count = 0;
      std::array<Item, kInline> items{};
    };
    std::vector<Record> records;
    void Pack() {
      records.resize(begin.size() - 1);
      for (std::size_t c = 0; c + 1 < begin.size(); ++c) {
        Record& r = records[c];
        r.begin = begin[c];
        r.count = static_cast<std::uint16_t>(begin[c + 1] - begin[c]);
        if (r.count <= kInline) std::copy_n(items.begin() + begin[c], r.count, r.items.begin());
      }
      begin = {};
    }
    std::span<const Item> List(std::size_t cell) const {
      const Record& r = records[cell];
      return {r.count <= kInline ? r.items.data() : items.data() + r.begin, r.count};
    }
  };
  static_assert(sizeof(Lists::Record) == 16);

  Lists nearest;
  Lists within;  // only with interpolation
  bool hasWithin = false;
  std::vector<std::array<double, 3>> lab;  // L*, a*, b* by entry index
  std::vector<std::array<double, 3>> w;    // |kL| L*, |ka| a*, |kb| b* by entry index (building only)
  std::array<double, 3> k{};               // |kL|, |ka|, |kb|
  double slack = 0.0;   // allowance on distances
  double slack2 = 0.0;  // allowance on differences of squared distances

  using Box = std::array<std::array<double, 2>, 3>;

  // The squared distances of an entry from the two faces of the box on each axis (weighted coordinates), from
  // which the bounds below are made: the squared smallest and largest distance from the entry to the box, and
  // whether another entry is nearer everywhere in it.
  struct Faces {
    std::array<double, 3> lo, hi;  // (e - low face)^2, (e - high face)^2
    std::array<bool, 3> inside;    // the entry lies between the faces
  };
  static Faces FacesOf(const std::array<double, 3>& e, const Box& box) {
    Faces f;
    for (std::size_t d = 0; d < 3; ++d) {
      const double l = e[d] - box[d][0], h = e[d] - box[d][1];
      f.lo[d] = l * l;
      f.hi[d] = h * h;
      f.inside[d] = l >= 0.0 && h <= 0.0;
    }
    return f;
  }
  static double MinDistance2(const Faces& f) {
    double s = 0.0;
    for (std::size_t d = 0; d < 3; ++d) s += f.inside[d] ? 0.0 : std::min(f.lo[d], f.hi[d]);
    return s;
  }
  static double MaxDistance2(const Faces& f) {
    double s = 0.0;
    for (std::size_t d = 0; d < 3; ++d) s += std::max(f.lo[d], f.hi[d]);
    return s;
  }
  // True when entry f is nearer than entry e to every colour of the box, by more than the allowance.
  // D_e^2 - D_f^2 is affine in the colour, so its least value over the box is at a corner: on each axis the
  // face where the difference of the squares is smaller.
  bool Beats(const Faces& f, const Faces& e) const {
    double h = 0.0;
    for (std::size_t d = 0; d < 3; ++d) h += std::min(e.lo[d] - f.lo[d], e.hi[d] - f.hi[d]);
    return h > slack2;
  }

  // What a box keeps of its parent's nearest list: not an entry farther from the whole box than U, nor one that
  // is farther everywhere in the box than one of the few entries with the smallest largest distances.
  void KeepNearest(const Box& box, std::span<const Item> parent, std::vector<Item>& out,
                   std::vector<Faces>& faces) const {
    if (parent.size() == 1) {  // the one entry that can be nearest anywhere in the parent
      out.push_back(parent[0]);
      return;
    }
    constexpr std::size_t kRefs = 4;
    std::array<std::size_t, kRefs> refs{};
    std::array<double, kRefs> refMax{};
    std::size_t nRefs = 0;
    faces.resize(parent.size());
    for (std::size_t j = 0; j < parent.size(); ++j) {
      faces[j] = FacesOf(w[parent[j]], box);
      const double m = MaxDistance2(faces[j]);
      if (nRefs == kRefs && !(m < refMax[kRefs - 1])) continue;
      std::size_t i = nRefs < kRefs ? nRefs++ : kRefs - 1;
      for (; i > 0 && refMax[i - 1] > m; --i) {
        refMax[i] = refMax[i - 1];
        refs[i] = refs[i - 1];
      }
      refMax[i] = m;
      refs[i] = j;
    }
    const double limit = std::sqrt(refMax[0]) + slack;
    const double limit2 = limit * limit;
    for (std::size_t j = 0; j < parent.size(); ++j) {
      if (MinDistance2(faces[j]) > limit2) continue;
      bool beaten = false;
      for (std::size_t r = 0; r < nRefs && !beaten; ++r) beaten = refs[r] != j && Beats(faces[refs[r]], faces[j]);
      if (!beaten) out.push_back(parent[j]);
    }
  }

  // Halves cells until there are `maxCells` or their weighted widths are all at most `width`; `keep` appends
  // what a child box keeps of its parent's list. A level that would hold more than kMaxItems items is not made.
  template <class Keep>
  static Lists Refine(std::vector<Item> root, const std::array<double, 3>& k, std::size_t maxCells,
                      double width, Keep keep) {
    Lists cur;
    cur.begin = {0, static_cast<std::uint32_t>(root.size())};
    cur.items = std::move(root);
    for (;;) {
      std::size_t axis = 0;
      double widest = -1.0;
      for (std::size_t d = 0; d < 3; ++d) {
        const double w = k[d] * (kHi[d] - kLo[d]) / static_cast<double>(cur.n[d]);
        if (w > widest) widest = w, axis = d;
      }
      if (cur.begin.size() - 1 >= maxCells || !(widest > width) || cur.n[axis] >= (std::size_t{1} << 12)) break;
      Lists next;
      next.n = cur.n;
      next.n[axis] *= 2;
      next.begin.reserve(2 * (cur.begin.size() - 1) + 1);
      next.begin.push_back(0);
      next.items.reserve(2 * cur.items.size());
      bool tooMany = false;
      std::size_t longest = 0;
      std::array<std::size_t, 3> i{};
      for (i[0] = 0; i[0] < next.n[0] && !tooMany; ++i[0])
        for (i[1] = 0; i[1] < next.n[1] && !tooMany; ++i[1])
          for (i[2] = 0; i[2] < next.n[2]; ++i[2]) {
            Box box;
            std::array<std::size_t, 3> parent = i;
            parent[axis] /= 2;
            for (std::size_t d = 0; d < 3; ++d) {
              const double step = (kHi[d] - kLo[d]) / static_cast<double>(next.n[d]);
              box[d] = {k[d] * (kLo[d] + static_cast<double>(i[d]) * step),
                        k[d] * (kLo[d] + static_cast<double>(i[d] + 1) * step)};
            }
            const std::size_t p = (parent[0] * cur.n[1] + parent[1]) * cur.n[2] + parent[2];
            keep(box, std::span<const Item>(cur.items.data() + cur.begin[p], cur.items.data() + cur.begin[p + 1]),
                 next.items);
            if (next.items.size() > kMaxItems) {
              tooMany = true;
              break;
            }
            longest = std::max<std::size_t>(longest, next.items.size() - next.begin.back());
            next.begin.push_back(static_cast<std::uint32_t>(next.items.size()));
          }
      if (tooMany) break;
      cur = std::move(next);
      // Smaller cells would not make the searches shorter (or not by much).
      if (longest <= 1 || 4 * cur.items.size() <= 5 * (cur.begin.size() - 1)) break;
    }
    for (std::size_t d = 0; d < 3; ++d) cur.scale[d] = static_cast<double>(cur.n[d]) / (kHi[d] - kLo[d]);
    return cur;
  }

  // The grid of a table, or null when its coordinates or the weights are out of its reach.
  static std::shared_ptr<const Grid> Build(const TColorDataArray& table, const ConversionParams& p) {
    if (table.size() > kMaxEntries) return nullptr;
    auto g = std::make_shared<Grid>();
    g->k = {std::abs(p.kL), std::abs(p.ka), std::abs(p.kb)};
    double magnitude = 0.0;
    for (std::size_t d = 0; d < 3; ++d) {
      const double m = g->k[d] * std::max(std::abs(kLo[d]), std::abs(kHi[d]));
      if (!std::isfinite(m) || m > kMaxCoordinate) return nullptr;
      magnitude += m;
    }
    double entries = 0.0;
    g->lab.reserve(table.size());
    g->w.reserve(table.size());
    for (const TColorData& e : table) {
      double m = 0.0;
      for (double v : {g->k[0] * e.L, g->k[1] * e.a, g->k[2] * e.b}) {
        if (!std::isfinite(v) || std::abs(v) > kMaxCoordinate) return nullptr;
        m += std::abs(v);
      }
      entries = std::max(entries, m);
      g->lab.push_back({e.L, e.a, e.b});
      g->w.push_back({g->k[0] * e.L, g->k[1] * e.a, g->k[2] * e.b});
    }
    // The bounds and D differ by a few units in the last place of the largest coordinate involved (query,
    // entry or box corner); the allowance is some million times that.
    g->slack = 1e-9 * (1.0 + magnitude + entries);
    g->slack2 = 1e-9 * (1.0 + magnitude + entries) * (1.0 + magnitude + entries);

    // Nearest lists: the first of each set of entries with equal L*, a*, b*.
    std::vector<std::uint32_t> order(table.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return g->lab[x] < g->lab[y]; });
    std::vector<Item> firsts;
    for (std::size_t i = 0; i < order.size(); ++i)
      if (i == 0 || g->lab[order[i]] != g->lab[order[i - 1]]) firsts.push_back(static_cast<Item>(order[i]));
    std::sort(firsts.begin(), firsts.end());
    const Grid& grid = *g;
    g->nearest = Refine(std::move(firsts), g->k, kNearestCells, 0.0,
                        [&grid, faces = std::vector<Faces>()](const Box& box, std::span<const Item> parent,
                                                              std::vector<Item>& out) mutable {
                          grid.KeepNearest(box, parent, out, faces);
                        });
    if (p.interpolation) {
      std::vector<Item> all(table.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Item>(i);
      const double limit = p.radius + g->slack;
      const double limit2 = limit * limit;
      g->within = Refine(std::move(all), g->k, kWithinCells, p.radius / 4,
                         [&grid, limit2](const Box& box, std::span<const Item> parent, std::vector<Item>& out) {
                           for (Item e : parent)
                             if (MinDistance2(FacesOf(grid.w[e], box)) <= limit2) out.push_back(e);
                         });
      g->hasWithin = true;
      g->within.Pack();
    }
    g->nearest.Pack();
    g->w = {};
    return g;
  }
};

LabToCmyk::LabToCmyk(TColorDataArray table, const ConversionParams& params, SearchKind kind)
    : table_(std::move(table)), params_(params), kind_(kind) {
  inks_.reserve(table_.size());
  lab_.reserve(table_.size());
  for (const TColorData& e : table_) {
    inks_.push_back({e.C, e.M, e.Y, e.K});
    lab_.push_back({e.L, e.a, e.b});
  }
  if (kind_ == SearchKind::kBruteForce || table_.empty()) return;
  if (kind_ == SearchKind::kGrid) grid_ = Grid::Build(table_, params_);
  auto tree = std::make_shared<Tree>();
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

LabToCmyk::LabToCmyk(const LabToCmyk& other)
    : table_(other.table_),
      params_(other.params_),
      kind_(other.kind_),
      inks_(other.inks_),
      lab_(other.lab_),
      tree_(other.tree_),
      grid_(other.grid_) {}

LabToCmyk::~LabToCmyk() = default;

SearchKind LabToCmyk::search() const {
  if (grid_) return SearchKind::kGrid;
  if (tree_) return SearchKind::kTree;
  return SearchKind::kBruteForce;
}

std::pair<double, double> LabToCmyk::MeanCandidates() const {
  if (!grid_) return {0.0, 0.0};
  return {grid_->nearest.Mean(), grid_->hasWithin ? grid_->within.Mean() : 0.0};
}

void LabToCmyk::Prefetch(double L, double a, double b) const {
  std::size_t cell = 0;
  if (!grid_) return;
  const Grid::Lists& g = params_.interpolation && grid_->hasWithin ? grid_->within : grid_->nearest;
  if (g.Cell(L, a, b, cell)) __builtin_prefetch(&g.records[cell]);
  if (params_.interpolation && params_.reproducibility && grid_->nearest.Cell(L, a, b, cell))
    __builtin_prefetch(&grid_->nearest.records[cell]);
}

double LabToCmyk::Distance(const TColorData& e, double L, double a, double b) const {
  return WeightedDistance(params_, e.L, e.a, e.b, L, a, b);
}

std::int32_t LabToCmyk::Nearest(double L, double a, double b) const {
  if (table_.empty()) return -1;
  std::size_t cell = 0;
  if (grid_ && grid_->nearest.Cell(L, a, b, cell) && grid_->nearest.records[cell].count > 0) {
    const Grid& g = *grid_;
    const std::span<const Grid::Item> list = g.nearest.List(cell);
    const Grid::Item* it = list.data();
    const Grid::Item* const end = it + list.size();
    // In table order, so the strict comparison keeps the first of equal distances. (A list is never empty: the
    // nearest entry of any colour of the cell is in it.)
    Grid::Item best = *it;
    double bestD = WeightedDistance(params_, g.lab[best][0], g.lab[best][1], g.lab[best][2], L, a, b);
    for (++it; it != end; ++it) {
      const auto& e = g.lab[*it];
      const double d = WeightedDistance(params_, e[0], e[1], e[2], L, a, b);
      if (d < bestD) {
        bestD = d;
        best = *it;
      }
    }
    return static_cast<std::int32_t>(best);
  }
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
  if (std::size_t cell = 0; grid_ && grid_->hasWithin && grid_->within.Cell(L, a, b, cell)) {
    const Grid& g = *grid_;
    const std::span<const Grid::Item> list = g.within.List(cell);
    const Grid::Item* it = list.data();
    const Grid::Item* const end = it + list.size();
    const std::array<double, 3>* const lab = g.lab.data();
    const double kL = params_.kL, ka = params_.ka, kb = params_.kb;
    // A squared distance above this one gives D > radius for certain (a margin far above the rounding of the
    // square and of the square root), so its square root is not needed. Not with a radius whose square is near
    // the denormal range.
    const double r2 = radius * radius;
    const double out2 = r2 >= 1e-280 ? r2 * (1.0 + 1e-12) : INFINITY;
    // Without branches (whether an entry is in is hard to predict): every entry is written to the next slot,
    // which only advances for an entry that may be in; then its square root and the exact test, likewise.
    neighbours_.resize(static_cast<std::size_t>(end - it));
    std::pair<std::int32_t, double>* const slots = neighbours_.data();
    std::size_t n = 0;
    for (; it != end; ++it) {
      const std::array<double, 3>& e = lab[*it];
      // WeightedDistance, spelt out: the square first.
      const double dL = kL * (e[0] - L);
      const double da = ka * (e[1] - a);
      const double db = kb * (e[2] - b);
      const double d2 = dL * dL + da * da + db * db;
      slots[n] = {static_cast<std::int32_t>(*it), d2};
      n += d2 <= out2 ? 1 : 0;
    }
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double d = std::sqrt(slots[i].second);
      slots[m] = {slots[i].first, d};
      m += d < radius ? 1 : 0;
    }
    neighbours_.resize(m);
    return;  // in table order already
  }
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
  auto inksOf = [&](std::int32_t idx) { r.inks = inks_[static_cast<std::size_t>(idx)]; };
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
        const std::array<std::int32_t, 4>& e = inks_[static_cast<std::size_t>(idx)];
        S += w;
        sums[0] += w * e[0];
        sums[1] += w * e[1];
        sums[2] += w * e[2];
        sums[3] += w * e[3];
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
    const std::array<double, 3>& e = lab_[static_cast<std::size_t>(r.nearest)];
    const double dL = e[0] - L, da = e[1] - a, db = e[2] - b;
    const double dE = std::sqrt(dL * dL + da * da + db * db);
    r.outOfGamut = dE > p.de;
    r.tested = true;
  }
  for (int i = 0; i < 4; ++i) r.bytes[static_cast<std::size_t>(i)] = FastInkByte(r.inks[static_cast<std::size_t>(i)]);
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
