// "Color Table": the colour table in a grid (Row, Column, C, M, Y, K, L*, a*, b*), rows without colour in red,
// and "File" > "Save" in either colour table variant.
#pragma once

#include <QWidget>

#include "inkjet/color_table.h"

class QLabel;
class QTableWidget;

namespace orv::ui {

class TViewCMYKForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Color Table";
  static constexpr const char* kSaveFilter = "Color Table File (*.clm)";
  static constexpr const char* kSaveReflectanceFilter = "Color Table File (with Reflectance) (*.clm)";

  explicit TViewCMYKForm(QWidget* parent = nullptr);

  // Fills the grid from the table (one row per entry under the header) and the status label.
  void ShowColorTable(const TColorDataArray& table);
  bool incomplete() const { return incomplete_; }
  QTableWidget* grid() const { return grid_; }

 public slots:
  void SaveClick();

 private:
  QTableWidget* grid_ = nullptr;
  QLabel* status_ = nullptr;
  bool incomplete_ = false;
};

}  // namespace orv::ui
