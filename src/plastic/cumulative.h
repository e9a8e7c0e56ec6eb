// The cumulative results of two-class (PP / PE) samples, and the multi-zone cumulative panel: the models
// behind their windows. Every figure shown is a text; the totals are sums of the texts the grid shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// "Cumulative Results": the sample history grid (a header row, one row per sample and an empty last row that
// receives the next sample), the totals and the pie.
class CumulativeResults {
 public:
  static constexpr int kColumns = 7;
  using Row = std::array<std::string, kColumns>;
  // The grid's header row.
  static const Row& Headers();

  // Name, percent of class 0 and 1 (fixed, 2 decimals), pixels of class 0 and 1, area of class 0 and 1 in cm²
  // (fixed, 2 decimals); then the totals are recomputed.
  void AddSample(const std::string& name, std::int64_t pixels0, double area1, double area0, std::int64_t pixels1,
                 double percent1, double percent0);
  // Totals from the texts of the sample rows: pixels and areas of class 0 (PP) and 1 (PE) summed, the pie (PP,
  // PE) as thousandths of the pixels, halves to even; no pie without pixels.
  void RecomputeTotals();
  // "Clear Last" takes the newest sample away, "Clear All" every sample; both recompute the totals.
  void ClearLast();
  void ClearAll();

  const std::vector<Row>& rows() const { return rows_; }
  // The grid's row count: header, samples, the empty row.
  int gridRowCount() const { return static_cast<int>(rows_.size()) + 2; }
  std::uint64_t ppPixels() const { return ppPixels_; }
  std::uint64_t pePixels() const { return pePixels_; }
  std::uint64_t totalPixels() const { return totalPixels_; }
  double ppArea() const { return ppArea_; }
  double peArea() const { return peArea_; }
  double totalArea() const { return totalArea_; }
  // Empty, or PP then PE.
  const std::vector<std::int64_t>& pie() const { return pie_; }
  // The four value labels of "Total": PP pixels, PE pixels, PP area, PE area.
  std::array<std::string, 4> TotalTexts() const;

 private:
  std::vector<Row> rows_;
  std::uint64_t ppPixels_ = 0, pePixels_ = 0, totalPixels_ = 0;
  double ppArea_ = 0.0, peArea_ = 0.0, totalArea_ = 0.0;
  std::vector<std::int64_t> pie_;
};

// The multi-zone cumulative panel: up to three zones, each with its classes, pixel and area sums, a four-column
// grid (class name, share, pixels, area) and a pie.
class PlasticCumResModel {
 public:
  static constexpr int kMaxZones = 3;
  struct Slice {
    std::string label;
    std::int64_t value = 0;
    std::array<std::uint8_t, 3> bgr{};
  };
  struct Zone {
    std::vector<std::string> names;
    std::int64_t zonePixels = 0;
    double zoneArea = 0.0;
    std::vector<std::int64_t> classPixels;
    std::vector<double> classArea;
    std::vector<std::array<std::string, 4>> grid;  // row 0 headers, row c + 1 class c
    std::vector<Slice> pie;
  };

  // The pie colour of class c: red, green, blue, then yellow for every further class.
  static std::array<std::uint8_t, 3> ClassColourBgr(int c);

  // A fresh panel: one zone with the rows "PE" and "PP" under the headers.
  PlasticCumResModel();
  // Zones (at most three) with the class names of each; every sum 0.
  void Setup(const std::vector<std::vector<std::string>>& names);
  // Adds to a zone's class; false (nothing changes) for a zone or class that does not exist, negative pixels, a
  // negative or non-finite area, or sums that would overflow.
  bool Add(int zone, int cls, double area, std::int64_t pixels);
  void Refresh();
  // "Clear" of a zone; false when there is no such zone.
  bool Clear(int zone);

  int zoneCount() const { return static_cast<int>(zones_.size()); }
  const Zone& zone(int z) const { return zones_[static_cast<std::size_t>(z)]; }

 private:
  std::vector<Zone> zones_;
};

}  // namespace orv
