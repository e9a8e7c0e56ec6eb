// The multi-zone cumulative panel of the main window's D2U panel: up to three zone groups "Cumulative Results
// Zone 1" .. "Zone 3", each with its grid (class name, "Percent.", "Pixel", "Area [cm²]"), its pie and a "Clear"
// button. Only the zones set up are shown; a fresh panel has one zone with the classes "PE" and "PP".
#pragma once

#include <QFrame>
#include <array>
#include <string>
#include <vector>

#include "plastic/cumulative.h"

class QChartView;
class QGroupBox;
class QPushButton;
class QTableWidget;

namespace orv::ui {

class TPlasticCumResFrame : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kMaxZones = PlasticCumResModel::kMaxZones;

  explicit TPlasticCumResFrame(QWidget* parent = nullptr);

  // Zones (at most three) with the class names of each; every figure 0.
  void Setup(const std::vector<std::vector<std::string>>& names);
  // Adds pixels and area to a zone's class and shows the new figures; false for a zone or class that does not
  // exist (nothing changes).
  bool Add(int zone, int cls, double area, std::int64_t pixels);
  void Refresh();
  // The "Clear" button of a zone; false when the zone does not exist.
  bool Clear(int zone);

  const PlasticCumResModel& model() const { return model_; }
  QGroupBox* zoneGroup(int zone) const { return zones_[static_cast<std::size_t>(zone)].group; }
  // The grid of a zone: its horizontal header is row 0 of the zone's grid, table row r is grid row r + 1.
  QTableWidget* grid(int zone) const { return zones_[static_cast<std::size_t>(zone)].grid; }
  QChartView* pie(int zone) const { return zones_[static_cast<std::size_t>(zone)].pie; }
  QPushButton* clearButton(int zone) const { return zones_[static_cast<std::size_t>(zone)].clear; }

 private:
  struct ZoneWidgets {
    QGroupBox* group = nullptr;
    QTableWidget* grid = nullptr;
    QChartView* pie = nullptr;
    QPushButton* clear = nullptr;
  };
  void Show();

  PlasticCumResModel model_;
  std::array<ZoneWidgets, kMaxZones> zones_{};
};

}  // namespace orv::ui
