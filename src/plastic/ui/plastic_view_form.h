// The plastic classification window of an image window ("Plastic Classification"): the class picture, the memo
// of shares, the "Distribution" pie, the "Confidence Chart" and "Correct Border". One per image window, created by
// Apply Model; closing it destroys it. What it shows comes from its PlasticViewModel.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "plastic/plastic_view_model.h"

class QChartView;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orv::ui {

class TPlasticViewForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Plastic Classification";
  static constexpr const char* kCorrectBorderText = "Correct Border";

  explicit TPlasticViewForm(QWidget* parent = nullptr);

  // A new classification (Apply Model): picture, counts, engine names and values; the values are not mirrored yet.
  void SetClassification(const std::string& sampleName, double areaPerPixel, ClassMap picture,
                         std::vector<std::int64_t> counts, std::vector<std::string> names,
                         std::vector<std::vector<double>> values);
  // The statistics of the counts, or blob analysis with the statistics of the picture; each adds the sample to
  // the cumulative results when asked. `configNames` are the plastic names of the system configuration.
  void UpdateStats(bool addToCumulative);
  void BlobAnalysisAndUpdate(bool addToCumulative);
  void SetConfigNames(std::vector<std::string> names) { configNames_ = std::move(names); }
  // Apply Model shows "Correct Border" only when it did not run blob analysis itself.
  void ShowCorrectBorder(bool shown);

  const PlasticViewModel& model() const { return model_; }
  QString memoText() const;
  QPushButton* correctBorderButton() const { return correctBorder_; }
  QChartView* pieView() const { return pie_; }
  QChartView* confidenceView() const { return confidence_; }
  QLabel* pictureLabel() const { return picture_; }

 private:
  void ShowFigures(bool addToCumulative);

  PlasticViewModel model_;
  std::vector<std::string> configNames_;
  QLabel* picture_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QChartView* pie_ = nullptr;
  QChartView* confidence_ = nullptr;
  QPushButton* correctBorder_ = nullptr;
};

}  // namespace orv::ui
