// The colour page of the main window: the "CIE L*a*b*" sheet (L* chart and a*b* chart) and the "CIE 1931" sheet
// (chromaticity chart and Y chart), whose shown sheet is the colour mode image windows read, and below them the
// readout of the last sample, the reference colour and its colour difference.
#pragma once

#include <QWidget>
#include <cstdint>

#include "common/lab_triple.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orv::ui {

class ScatterPlot;

// One sampled colour as the readout shows it.
struct ColourReadout {
  LabTriple lab;
  float x = 0.0f;
  float y = 0.0f;
  float Y = 0.0f;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

class ColourPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLabSheet = "CIE L*a*b*";
  static constexpr const char* kCie1931Sheet = "CIE 1931";
  static constexpr int kLabMode = 0;
  static constexpr int kCie1931Mode = 1;

  explicit ColourPanel(QWidget* parent = nullptr);

  // 0: the L*a*b* sheet is shown; 1: the CIE 1931 sheet.
  int colourMode() const;
  void SetColourMode(int mode);

  // The readout fields: L*, a*, b*, x, y, Y and the channel shares of the display colour.
  void ShowSample(const ColourReadout& sample);
  // Adds the sample to the charts of the sheet shown.
  void AddToCharts(const ColourReadout& sample);
  // A mean shown in the current L*, a*, b* fields.
  void ShowCurrentLab(const LabTriple& lab);
  void ShowDeltaE(double deltaE);

  // The current L*, a*, b* fields copied into the reference fields; false (nothing changed) when they hold no
  // numbers.
  bool TakeReferenceFromCurrent(LabTriple* reference);
  // The three typed values copied into the reference fields; a text that is not a number is reported and
  // nothing changes.
  bool TakeReferenceFromEdits(LabTriple* reference);

  // The spectral locus drawn in the chromaticity chart (closed from its last point to its first); empty to
  // draw none.
  void SetChromaticityLocus(const QList<QPointF>& points);

  void ClearLabCharts();
  void ClearCie1931Charts();

  QString fieldText(const QString& objectName) const;

 signals:
  void colourModeChanged(int mode);
  void setReferenceClicked();

 private:
  QTabWidget* sheets_ = nullptr;
  ScatterPlot* lightness_ = nullptr;
  ScatterPlot* ab_ = nullptr;
  ScatterPlot* xy_ = nullptr;
  ScatterPlot* luminance_ = nullptr;
  QLabel* L_ = nullptr;
  QLabel* a_ = nullptr;
  QLabel* b_ = nullptr;
  QLabel* x_ = nullptr;
  QLabel* y_ = nullptr;
  QLabel* Y_ = nullptr;
  QLabel* red_ = nullptr;
  QLabel* green_ = nullptr;
  QLabel* blue_ = nullptr;
  QFrame* swatch_ = nullptr;
  QLabel* refL_ = nullptr;
  QLabel* refA_ = nullptr;
  QLabel* refB_ = nullptr;
  QLineEdit* refLEdit_ = nullptr;
  QLineEdit* refAEdit_ = nullptr;
  QLineEdit* refBEdit_ = nullptr;
  QPushButton* setReference_ = nullptr;
  QLabel* deltaE_ = nullptr;
};

}  // namespace orv::ui
