// "Cumulative Results": the sample history of two-class (PP / PE) classifications with its totals and pie, and
// "Clear Last" / "Clear All". One for the whole program, created when the first sample arrives and shown then.
#pragma once

#include <QWidget>

#include "plastic/cumulative.h"
#include "plastic/plastic_view_model.h"

class QChartView;
class QLabel;
class QTableWidget;

namespace orv::ui {

class TCumulativeResultsForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Cumulative Results";

  explicit TCumulativeResultsForm(QWidget* parent = nullptr);
  ~TCumulativeResultsForm() override;

  // The window, created (and shown) on first use when `create`; nullptr when it does not exist.
  static TCumulativeResultsForm* Instance(bool create);

  void AddSample(const PlasticViewModel& view);
  void ClearLast();
  void ClearAll();

  const CumulativeResults& results() const { return results_; }
  QTableWidget* grid() const { return grid_; }
  QChartView* pieView() const { return pie_; }
  QString totalText(int i) const;

 private:
  void Refresh();

  CumulativeResults results_;
  QTableWidget* grid_ = nullptr;
  QChartView* pie_ = nullptr;
  QLabel* totals_[4] = {};
};

}  // namespace orv::ui
