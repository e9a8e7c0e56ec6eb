// The charts of plastic classification: pies of class shares and the confidence histogram.
#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "plastic/plastic_stats.h"

class QChart;
class QChartView;
class QWidget;

namespace orv::ui {

QColor BgrColour(const std::array<std::uint8_t, 3>& bgr);

struct PieSlice {
  QString label;
  std::int64_t value = 0;
  QColor colour;
};
// A chart view holding one pie (title shown above it).
QChartView* MakePieView(const QString& title, QWidget* parent);
void SetPie(QChartView* view, const std::vector<PieSlice>& slices);
// The slices of a pie, for tests: label and value.
std::vector<PieSlice> PieSlices(QChartView* view);

// "Confidence Chart": horizontal axis "Class Probability", the 50 bins as an area, red below 25, green from it.
QChartView* MakeConfidenceView(QWidget* parent);
void SetConfidence(QChartView* view, const std::array<std::int64_t, kConfidenceBins>& bins);

}  // namespace orv::ui
