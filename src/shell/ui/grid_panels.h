// The two data grids of the main window as widgets: the L*a*b* grid and the reflectance grid, each with its
// buttons and popup menu. They show the core tables (shell/grid_model.h): the table's row 0 is the column
// header, its first column the row header, so names and titles stay in view while the values scroll.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/grid_model.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace orv::ui {

// A read-only view of a TextGrid: grid row r + 1 is view row r, grid column c + 1 is view column c.
class GridTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using RowColour = std::function<std::optional<QColor>(int gridRow)>;

  GridTableModel(const TextGrid* grid, RowColour rowColour, bool nameHints, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The grid changed: show it again.
  void Refresh();

 private:
  const TextGrid* grid_;
  RowColour rowColour_;
  bool nameHints_;
};

// What both grids share: the view, the buttons "&Open", "&Save" and "&Clear all", the popup menu and the row
// selection made with the left mouse button (the rows under the press and the release, in either order).
class GridPanel : public QWidget {
  Q_OBJECT

 public:
  QTableView* view() const { return view_; }
  QPushButton* openButton() const { return open_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* clearButton() const { return clear_; }
  QMenu* popupMenu() const { return popup_; }

  RowSelection selection() const { return selection_; }
  // Selects grid rows (clamped to the data rows), as a press on `pressRow` and a release on `releaseRow` would.
  void Select(int pressRow, int releaseRow);
  void ResetSelection();

  // The grid row shown at a point of the view's viewport, -1 below the last row.
  int GridRowAt(QPoint viewportPos) const;

 signals:
  // A left press on a data row (grid row number).
  void rowPressed(int gridRow);

 protected:
  GridPanel(const QString& title, const QString& namePrefix, int nameColumnWidth, QWidget* parent);
  void SetModel(GridTableModel* model);
  void Refresh(bool scrollToEnd = false);
  virtual const TextGrid& table() const = 0;
  QAction* AddPopupAction(const QString& text, const QString& objectName);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSelection();

  QString cornerText() const;
  QTableView* view_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* clear_ = nullptr;
  QMenu* popup_ = nullptr;
  GridTableModel* model_ = nullptr;
  QWidget* corner_ = nullptr;
  int pressRow_ = -1;
  RowSelection selection_;
};

class LabGridPanel : public GridPanel {
  Q_OBJECT

 public:
  static constexpr const char* kOpenFilters[] = {"file *.dat (*.dat)", "any file (*)"};

  explicit LabGridPanel(QWidget* parent = nullptr);

  const LabGrid& grid() const { return grid_; }
  int AddRow(const QString& name, const LabTriple& lab, const std::optional<LabTriple>& stdDev = std::nullopt);

  void DeleteSelectedRows();
  void CalculateMean();
  void SetSelectionAsReference();
  void OpenFile();
  void ClearAll();

 signals:
  void meanCalculated(const orv::LabTriple& mean);
  void referenceChosen(const orv::LabTriple& mean);

 protected:
  const TextGrid& table() const override { return grid_.table(); }

 private:
  LabGrid grid_;
};

class ReflectanceGridPanel : public GridPanel {
  Q_OBJECT

 public:
  static constexpr const char* kOpenFilters[] = {"file *.da2 (*.da2)", "any file (*)"};

  // `samplingCount` gives the number of values per line of a ".da2" file (the colorimetric sampling).
  explicit ReflectanceGridPanel(std::function<int()> samplingCount, QWidget* parent = nullptr);

  const ReflectanceGrid& grid() const { return grid_; }
  bool WavelengthRowNeeded(std::span<const double> wavelengths) const { return grid_.WavelengthRowNeeded(wavelengths); }
  int AddWavelengthRow(std::span<const double> wavelengths);
  int AddRow(const QString& name, const QStringList& values);
  int AddRow(const QString& name, std::span<const float> values, int precision, int decimals);

  void DeleteSelectedRows();
  void ExportToExcel();
  void OpenFile();
  void ClearAll();

 protected:
  const TextGrid& table() const override { return grid_.table(); }

 private:
  ReflectanceGrid grid_;
  std::function<int()> samplingCount_;
};

}  // namespace orv::ui
