/*
 * Keeps two running tallies for display. CumulativeResults holds one text row per sample, PP
 * before PE, and after every change recomputes its totals and a two-slice pie by reading those
 * texts back. PlasticCumResModel keeps per-zone class pixel and area sums, which grow only through
 * Add and reset through Clear. After either, it rebuilds every zone's grid texts and pie slices
 * from the sums.
 */
#include "plastic/cumulative.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_format.h"
#include "common/rounding.h"
#include "plastic/plastic_stats.h"

namespace orv {

namespace {
std::string TwoDecimals(double v) { return FormatFixed(v, 15, 2); }

// A grid text read back as a number; a text that is not one counts 0.
double TextValue(const std::string& text) { return ParseFloat(text).value_or(0.0); }
// A negative or unreadable text counts 0, and a fraction is cut off.
std::uint64_t TextCount(const std::string& text) {
  const auto v = ParseFloat(text);
  return v && *v > 0.0 ? static_cast<std::uint64_t>(*v) : 0;
}
}  // namespace

const CumulativeResults::Row& CumulativeResults::Headers() {
  static const Row headers = {"Sample", "PP [%]", "PE [%]", "PP [px]", "PE [px]", "PP [cm\u00B2]", "PE [cm\u00B2]"};
  return headers;
}

void CumulativeResults::AddSample(const std::string& name, std::int64_t pixels0, double area1, double area0,
                                  std::int64_t pixels1, double percent1, double percent0) {
  // The arguments come in mixed order: index 0 fills the PP columns and index 1 the PE ones, so
  // percent0 goes to "PP [%]" and pixels1 to "PE [px]".
  rows_.push_back({name, TwoDecimals(percent0), TwoDecimals(percent1), std::to_string(pixels0),
                   std::to_string(pixels1), TwoDecimals(area0), TwoDecimals(area1)});
  RecomputeTotals();
}

// Totals are summed from the stored texts, so areas add up as they are shown with two decimals
// rather than as they were passed in.
void CumulativeResults::RecomputeTotals() {
  ppPixels_ = pePixels_ = 0;
  ppArea_ = peArea_ = 0.0;
  for (const Row& r : rows_) {
    ppPixels_ += TextCount(r[3]);
    pePixels_ += TextCount(r[4]);
    ppArea_ += TextValue(r[5]);
    peArea_ += TextValue(r[6]);
  }
  totalPixels_ = ppPixels_ + pePixels_;
  totalArea_ = ppArea_ + peArea_;
  pie_.clear();
  if (totalPixels_ != 0) {
    // Slices are in thousandths: 1 PP and 2 PE pixels give 333 and 667.
    pie_.push_back(RoundHalfEven(static_cast<double>(ppPixels_) * 1000.0 / static_cast<double>(totalPixels_)));
    pie_.push_back(RoundHalfEven(static_cast<double>(pePixels_) * 1000.0 / static_cast<double>(totalPixels_)));
  }
}

void CumulativeResults::ClearLast() {
  // With no rows left, this only recomputes zero totals and an empty pie.
  if (!rows_.empty()) rows_.pop_back();
  RecomputeTotals();
}

void CumulativeResults::ClearAll() {
  rows_.clear();
  RecomputeTotals();
}

std::array<std::string, 4> CumulativeResults::TotalTexts() const {
  return {std::to_string(ppPixels_), std::to_string(pePixels_), TwoDecimals(ppArea_), TwoDecimals(peArea_)};
}

std::array<std::uint8_t, 3> PlasticCumResModel::ClassColourBgr(int c) {
  // The classification picture's colours, with blue before yellow.
  return c == 0 ? orv::ClassColourBgr(0) : c == 1 ? orv::ClassColourBgr(1) : c == 2 ? orv::ClassColourBgr(3)
                                                                                   : orv::ClassColourBgr(2);
}

PlasticCumResModel::PlasticCumResModel() {
  // The default is a single zone with the classes PE and PP.
  Setup({{"PE", "PP"}});
}

void PlasticCumResModel::Setup(const std::vector<std::vector<std::string>>& names) {
  zones_.clear();
  // Zones beyond kMaxZones are dropped.
  const std::size_t count = names.size() < kMaxZones ? names.size() : kMaxZones;
  for (std::size_t z = 0; z < count; ++z) {
    Zone zone;
    zone.names = names[z];
    zone.classPixels.assign(zone.names.size(), 0);
    zone.classArea.assign(zone.names.size(), 0.0);
    // One header row plus one row per class, whose first cell holds the class name.
    zone.grid.assign(zone.names.size() + 1, {});
    zone.grid[0] = {"", "Percent.", "Pixel", "Area [cm\u00B2]"};
    for (std::size_t c = 0; c < zone.names.size(); ++c) zone.grid[c + 1][0] = zone.names[c];
    zones_.push_back(std::move(zone));
  }
}

bool PlasticCumResModel::Add(int zone, int cls, double area, std::int64_t pixels) {
  if (zone < 0 || zone >= zoneCount()) return false;
  Zone& z = zones_[static_cast<std::size_t>(zone)];
  if (cls < 0 || static_cast<std::size_t>(cls) >= z.names.size()) return false;
  // Counts only grow: negative or non-finite figures, and a sum beyond int64, are refused rather than shown.
  if (pixels < 0 || pixels > std::numeric_limits<std::int64_t>::max() - z.zonePixels) return false;
  // zoneArea + area must stay finite; each class area is part of it.
  if (!std::isfinite(area) || area < 0.0 || !std::isfinite(z.zoneArea + area)) return false;
  z.zonePixels += pixels;
  z.classPixels[static_cast<std::size_t>(cls)] += pixels;
  z.zoneArea += area;
  z.classArea[static_cast<std::size_t>(cls)] += area;
  Refresh();
  return true;
}

void PlasticCumResModel::Refresh() {
  for (Zone& z : zones_) {
    z.pie.clear();
    if (z.zonePixels == 0) {
      // Nothing counted (never, or since "Clear"): no figures rather than the ones from before.
      for (std::size_t c = 0; c < z.names.size(); ++c) z.grid[c + 1][1] = z.grid[c + 1][2] = z.grid[c + 1][3] = "";
      continue;
    }
    for (std::size_t c = 0; c < z.names.size(); ++c) {
      // Example: 1 of 3 pixels gives a share of about 33.33 percent and the pixel cell "1/3".
      const float share = static_cast<float>(static_cast<double>(z.classPixels[c]) * 100.0 /
                                             static_cast<double>(z.zonePixels));
      auto& row = z.grid[c + 1];
      row[1] = TwoDecimals(share) + "%";
      row[2] = std::to_string(z.classPixels[c]) + "/" + std::to_string(z.zonePixels);
      row[3] = TwoDecimals(z.classArea[c]);
      // The pie is rebuilt from nothing on every refresh, so it always follows the current sums.
      z.pie.push_back({row[0], PieValue(z.classPixels[c], z.zonePixels), ClassColourBgr(static_cast<int>(c))});
    }
  }
}

bool PlasticCumResModel::Clear(int zone) {
  if (zone < 0 || zone >= zoneCount()) return false;
  Zone& z = zones_[static_cast<std::size_t>(zone)];
  z.zonePixels = 0;
  z.zoneArea = 0.0;
  // Only the named zone is reset, but Refresh rebuilds the texts of every zone.
  std::fill(z.classPixels.begin(), z.classPixels.end(), 0);
  std::fill(z.classArea.begin(), z.classArea.end(), 0.0);
  Refresh();
  return true;
}

}  // namespace orv
