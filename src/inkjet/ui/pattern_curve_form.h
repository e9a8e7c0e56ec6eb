// "Pattern Analysis Result": the printer response curve measured on a calibration pattern ("Acquired") beside a
// reference curve loaded from a ".crv" file ("Reference"), with the reference and Photoshop curve exports.
#pragma once

#include <QWidget>
#include <optional>

#include "inkjet/curves.h"

class QAction;
class QActionGroup;
class QMenuBar;

class QChart;
class QLineSeries;
class QValueAxis;

namespace orv::ui {

class TPatternCurveForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Pattern Analysis Result";
  static constexpr const char* kCurveFilter = "Pattern Curve File (*.crv)";
  static constexpr const char* kAcvFilter = "Photoshop\u00ae Curve File (*.acv)";

  explicit TPatternCurveForm(QWidget* parent = nullptr);

  // A new analysis: the acquired curve, its mode, masstone and background; the reference is dropped when its
  // mode differs. Draws the acquired curve and shows the window.
  void SetAcquired(const PatternAnalysis& analysis);

  // The menu commands, each asking for its file through the file dialogs.
  void LoadReferenceClick();
  void SaveReferenceClick();
  void SavePhotoshopClick();
  // The same on a given file (what the commands do once a name is chosen). False after the error was shown.
  bool LoadReference(const QString& path);
  bool SaveReference(const QString& path);
  bool SavePhotoshop(const QString& path);

  // State.
  const std::optional<CurveSet>& acquired() const { return acquired_; }
  const std::optional<CurveSet>& reference() const { return reference_; }
  int photoshopVersion() const { return version_; }
  int controlPointCount() const { return count_; }
  bool rescaling() const { return rescaling_; }
  const std::vector<PSControlPoint>& controlPoints() const { return points_; }
  QLineSeries* acquiredSeries() const { return acquiredSeries_; }
  QLineSeries* referenceSeries() const { return referenceSeries_; }
  QValueAxis* leftAxis() const { return leftAxis_; }
  QAction* rescalingAction() const { return rescalingAction_; }

 private:
  void DrawCurve(int which);

  std::optional<CurveSet> acquired_;
  std::optional<CurveSet> reference_;
  int n_ = 0;
  int version_ = 4;
  int count_ = 16;
  bool rescaling_ = false;
  std::vector<PSControlPoint> points_;

  QChart* chart_ = nullptr;
  QLineSeries* acquiredSeries_ = nullptr;
  QLineSeries* referenceSeries_ = nullptr;
  QValueAxis* bottomAxis_ = nullptr;
  QValueAxis* leftAxis_ = nullptr;
  QAction* rescalingAction_ = nullptr;
};

}  // namespace orv::ui
