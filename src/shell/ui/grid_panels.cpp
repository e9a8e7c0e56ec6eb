/*
 * Shows text grids in table views, each with a bold title, Open, Save and Clear all buttons, and a
 * popup menu. GridTableModel presents a TextGrid with grid row 0 as the column headers and grid
 * column 0 as the row names, so view row r is grid row r+1. GridPanel keeps a contiguous row
 * selection in grid numbering, fed both by its own mouse filter and by the view's selection
 * changes, and the subclasses' popup actions work on it. LabGridPanel and ReflectanceGridPanel
 * each hold their grid and refresh the model after every change, which also drops the selection.
 */
#include "shell/ui/grid_panels.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/grid_files.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/messages.h"
#include "shell/ui/xlsx_export.h"

namespace orv::ui {
namespace {

// Background of the rows marked as the reference in the L*a*b* grid, and of the wavelength rows in
// the reflectance grid.
const QColor kReferenceRowColour(166, 202, 240);
const QColor kWavelengthRowColour(128, 128, 128);

constexpr int kDefaultColumnWidth = 64;
constexpr int kRowHeight = 20;

// The workbook is written, but the desktop has no program for it: the user must still learn where it went.
constexpr const char* kExportNotOpened = "The table was saved to %1, but no program is set up to open it.";

QString ToQt(const std::string& s) { return QString::fromStdString(s); }

// Paints the header text of the grid's first cell on the view's corner button.
class CornerPainter : public QObject {
 public:
  // The painter is parented to the button, so it is deleted with it, and it filters the button's
  // events to replace its painting.
  CornerPainter(QAbstractButton* button, std::function<QString()> text) : QObject(button), text_(std::move(text)) {
    button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every event other than Paint passes on unchanged.
    if (event->type() != QEvent::Paint) return false;
    auto* button = static_cast<QAbstractButton*>(watched);
    QStyleOptionHeader option;
    option.initFrom(button);
    // The button is disabled (it must not select the whole grid) but its text is the grid's title.
    option.state |= QStyle::State_Enabled;
    // Uses the active colour group so the title is not drawn in the greyed, disabled palette.
    option.palette.setCurrentColorGroup(QPalette::Active);
    option.rect = button->rect();
    // The text is fetched on every paint, so a changed grid title appears on the next update.
    option.text = text_();
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.position = QStyleOptionHeader::OnlyOneSection;
    QStylePainter painter(button);
    painter.drawControl(QStyle::CE_Header, option);
    // Returning true stops the button's own painting.
    return true;
  }

 private:
  std::function<QString()> text_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// GridTableModel

GridTableModel::GridTableModel(const TextGrid* grid, RowColour rowColour, bool nameHints, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rowColour_(std::move(rowColour)), nameHints_(nameHints) {}

// One fewer than the grid's rows, since grid row 0 is the header. An empty grid gives 0, not -1.
int GridTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(grid_->rowCount() - 1, 0);
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(grid_->columnCount() - 1, 0);
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Converts to grid numbering: view row 0 is grid row 1, and view column 0 is grid column 1.
  const int row = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
      return ToQt(grid_->cell(row, index.column() + 1));
    case Qt::BackgroundRole:
      if (rowColour_) {
        // The callback gives a colour only for highlighted rows. For other rows no background is
        // returned, and the view's default stays.
        if (const auto colour = rowColour_(row)) return *colour;
      }
      return {};
    case Qt::ToolTipRole:
      // With name hints, every cell's tooltip is its row's name, so a name cut short in the elided
      // name column can still be read.
      if (nameHints_) return ToQt(grid_->cell(row, 0));
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (role == Qt::DisplayRole) return ToQt(grid_->cell(0, section + 1));
    return {};
  }
  // The vertical header shows grid column 0, the row names, for the same shifted row.
  if (role == Qt::DisplayRole) return ToQt(grid_->cell(section + 1, 0));
  if (role == Qt::ToolTipRole && nameHints_) return ToQt(grid_->cell(section + 1, 0));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

// A full reset: the view rereads the counts and all cells from the grid, since the grid may have
// changed in any way.
void GridTableModel::Refresh() {
  beginResetModel();
  endResetModel();
}

// ---------------------------------------------------------------------------------------------------------
// GridPanel

GridPanel::GridPanel(const QString& title, const QString& namePrefix, int nameColumnWidth, QWidget* parent)
    : QWidget(parent) {
  // namePrefix makes each child's object name distinct per panel, for example "labOpenButton" or
  // "reflectanceGridView".
  setObjectName(namePrefix + "GridPanel");
  auto* caption = new QLabel(title, this);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);

  open_ = new QPushButton("&Open", this);
  save_ = new QPushButton("&Save", this);
  clear_ = new QPushButton("&Clear all", this);
  open_->setObjectName(namePrefix + "OpenButton");
  save_->setObjectName(namePrefix + "SaveButton");
  clear_->setObjectName(namePrefix + "ClearButton");

  view_ = new QTableView(this);
  view_->setObjectName(namePrefix + "GridView");
  // Whole rows are selected, only as one contiguous block, and no cell can be edited.
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setAlternatingRowColors(false);
  view_->setWordWrap(false);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  view_->horizontalHeader()->setHighlightSections(false);
  view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  view_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  view_->verticalHeader()->setFixedWidth(nameColumnWidth);
  view_->verticalHeader()->setTextElideMode(Qt::ElideRight);
  view_->verticalHeader()->setHighlightSections(false);
  // The corner button is disabled so a click there does not select the whole grid; CornerPainter
  // still paints the title on it.
  view_->setCornerButtonEnabled(false);
  // The first QAbstractButton child found is taken as the corner button. Without one, corner_
  // stays null and no title is painted.
  if (auto* corner = view_->findChild<QAbstractButton*>()) {
    new CornerPainter(corner, [this] { return cornerText(); });
    corner_ = corner;
  }
  // Mouse presses and releases on the cells and on the row names go through eventFilter below.
  view_->viewport()->installEventFilter(this);
  view_->verticalHeader()->viewport()->installEventFilter(this);

  popup_ = new QMenu(this);
  popup_->setObjectName(namePrefix + "PopupMenu");
  // The popup opens at the click point, mapped to screen coordinates, both over the cells and over
  // the row names.
  connect(view_, &QTableView::customContextMenuRequested, this,
          [this](const QPoint& pos) { popup_->popup(view_->viewport()->mapToGlobal(pos)); });
  QHeaderView* names = view_->verticalHeader();
  names->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(names, &QHeaderView::customContextMenuRequested, this,
          [this, names](const QPoint& pos) { popup_->popup(names->viewport()->mapToGlobal(pos)); });

  auto* top = new QHBoxLayout();
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(caption);
  top->addStretch(1);
  top->addWidget(open_);
  top->addWidget(save_);
  top->addWidget(clear_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
}

QString GridPanel::cornerText() const { return ToQt(table().cell(0, 0)); }

void GridPanel::SetModel(GridTableModel* model) {
  model_ = model;
  view_->setModel(model);
  // A selection made with the keyboard or by Shift+click is the selection the operations use as well.
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Takes the smallest and largest selected view rows and converts them to the grid rows
    // SelectRows expects. Example: selected view rows 2..4 give grid rows 3..5.
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    // An empty selection, such as the one left after clearSelection, leaves selection_ as it was.
    if (rows.isEmpty()) return;
    int first = rows.front().row(), last = first;
    for (const QModelIndex& i : rows) {
      first = std::min(first, i.row());
      last = std::max(last, i.row());
    }
    selection_ = SelectRows(first + 1, last + 1, table().rowCount());
  });
}

// Also forgets the selection, so row numbers from before the change are not acted on.
void GridPanel::Refresh(bool scrollToEnd) {
  model_->Refresh();
  // Repaints the corner so a changed title cell shows.
  if (corner_ != nullptr) corner_->update();
  selection_ = {};
  if (scrollToEnd) view_->scrollToBottom();
}

QAction* GridPanel::AddPopupAction(const QString& text, const QString& objectName) {
  QAction* action = popup_->addAction(text);
  action->setObjectName(objectName);
  // The action is also added to the panel itself, so its shortcut can take effect without the menu
  // being open.
  addAction(action);
  return action;
}

int GridPanel::GridRowAt(QPoint viewportPos) const {
  const int row = view_->rowAt(viewportPos.y());
  // Gives -1 when there is no row under the point, for example below the last row.
  return row < 0 ? -1 : row + 1;
}

void GridPanel::Select(int pressRow, int releaseRow) {
  selection_ = SelectRows(pressRow, releaseRow, table().rowCount());
  ShowSelection();
}

void GridPanel::ResetSelection() {
  selection_ = {};
  view_->clearSelection();
}

// selection_ is copied first because select() fires selectionChanged, whose handler rewrites
// selection_; the copy is restored afterwards.
void GridPanel::ShowSelection() {
  const RowSelection chosen = selection_;
  QItemSelection rows;
  // An empty selection, or a grid with no data columns, leaves the row set empty, so the view's
  // selection is only cleared.
  if (!chosen.empty() && model_->columnCount() > 0) {
    rows.select(model_->index(chosen.first - 1, 0), model_->index(chosen.last - 1, model_->columnCount() - 1));
  }
  view_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  selection_ = chosen;
}

bool GridPanel::eventFilter(QObject* watched, QEvent* event) {
  const bool onCells = watched == view_->viewport();
  const bool onNames = watched == view_->verticalHeader()->viewport();
  if (!onCells && !onNames) return QWidget::eventFilter(watched, event);
  // Only presses and releases are handled here; moves, double-clicks and all other events go
  // through.
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pos = mouse->position().toPoint();
  // Over the name column the row comes from the vertical header. In either case -1 means there is
  // no row under the pointer.
  const int viewRow = onCells ? view_->rowAt(pos.y()) : view_->verticalHeader()->logicalIndexAt(pos.y());
  const int gridRow = viewRow < 0 ? -1 : viewRow + 1;

  if (mouse->button() == Qt::RightButton) {
    // The popup works on the rows already chosen; a right press must not change them.
    return true;
  }
  if (mouse->button() != Qt::LeftButton) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    // The press row is remembered even when it is -1. The press then goes on to the view, so its
    // own selection happens as usual.
    pressRow_ = gridRow;
    if (gridRow >= 1) emit rowPressed(gridRow);
    return false;
  }
  // Release: the rows from the press to here. Released below the last row means the last row.
  if (pressRow_ >= 1) {
    // Example: a press on row 3 released above the cells (y < 0) selects 1..3. Released below the
    // last of 8 grid rows, it selects 3..7, the last data row.
    const int releaseRow = gridRow >= 1 ? gridRow : (pos.y() < 0 ? 1 : table().rowCount() - 1);
    selection_ = SelectRows(pressRow_, releaseRow, table().rowCount());
    // Cleared so that a later release without a press on a row selects nothing.
    pressRow_ = -1;
    ShowSelection();
    // The release is consumed so the view's own release handling does not replace the selection.
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// LabGridPanel

LabGridPanel::LabGridPanel(QWidget* parent) : GridPanel("L*a*b* values", "lab", 52, parent) {
  // The model reads the panel's own grid. Reference rows get the highlight colour, and every cell
  // carries its row name as a tooltip.
  auto* model = new GridTableModel(
      &grid_.table(),
      [this](int row) -> std::optional<QColor> {
        if (grid_.IsReferenceRow(row)) return kReferenceRowColour;
        return std::nullopt;
      },
      true, this);
  SetModel(model);
  connect(AddPopupAction("&Delete line/s", "labDeleteRowsAction"), &QAction::triggered, this,
          &LabGridPanel::DeleteSelectedRows);
  connect(AddPopupAction("&Calculate mean", "labMeanAction"), &QAction::triggered, this, &LabGridPanel::CalculateMean);
  connect(AddPopupAction("&Set as Reference", "labSetReferenceAction"), &QAction::triggered, this,
          &LabGridPanel::SetSelectionAsReference);
  connect(openButton(), &QPushButton::clicked, this, &LabGridPanel::OpenFile);
  connect(clearButton(), &QPushButton::clicked, this, &LabGridPanel::ClearAll);
}

int LabGridPanel::AddRow(const QString& name, const LabTriple& lab, const std::optional<LabTriple>& stdDev) {
  // Returns the grid's number for the new row; the view scrolls to the end to show it.
  const int row = grid_.AddRow(name.toStdString(), lab, stdDev);
  Refresh(true);
  return row;
}

void LabGridPanel::DeleteSelectedRows() {
  // The Refresh that follows renumbers the view rows and clears the selection, which would now
  // point at the wrong rows.
  grid_.DeleteRows(selection());
  Refresh();
}

void LabGridPanel::CalculateMean() {
  // The selection is reset whether or not a mean came back. No signal is sent when Mean returns
  // nothing.
  const auto mean = grid_.Mean(selection());
  ResetSelection();
  if (mean) emit meanCalculated(*mean);
}

void LabGridPanel::SetSelectionAsReference() {
  const RowSelection rows = selection();
  const auto mean = grid_.Mean(rows);
  if (!mean) return;  // nothing to take a reference from
  // The rows stay marked, so the model paints them in the reference colour. The viewport is
  // repainted because the model is not reset.
  grid_.SetReferenceRows(rows);
  view()->viewport()->update();
  emit referenceChosen(*mean);
}

void LabGridPanel::OpenFile() {
  FileDialogRequest request;
  request.filters = {kOpenFilters[0], kOpenFilters[1]};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (!chosen.accepted()) return;
  // Each line is read as kDatValuesPerLine numbers. Every value is turned back into text with
  // kDatDecimals decimals before the row is added.
  const GridFileResult read = ReadGridFile(chosen.files.front().toStdString(), kDatValuesPerLine);
  for (const GridFileRow& row : read.rows) {
    std::vector<std::string> values;
    for (double v : row.values) values.push_back(GridFileValueText(v, kDatDecimals));
    grid_.AddTextRow(row.name, values);
  }
  // Rows read before an error are kept and shown; the error is reported after they appear.
  Refresh(true);
  if (!read.ok()) Messages::Error(ToQt(read.error));
}

void LabGridPanel::ClearAll() {
  grid_.ClearAll();
  Refresh();
}

// ---------------------------------------------------------------------------------------------------------
// ReflectanceGridPanel

ReflectanceGridPanel::ReflectanceGridPanel(std::function<int()> samplingCount, QWidget* parent)
    : GridPanel("Reflectance values", "reflectance", 140, parent), samplingCount_(std::move(samplingCount)) {
  // Wavelength rows are drawn grey. Name tooltips are off here, and the name column is 140 pixels
  // wide.
  auto* model = new GridTableModel(
      &grid_.table(),
      [this](int row) -> std::optional<QColor> {
        if (grid_.IsWavelengthRow(row)) return kWavelengthRowColour;
        return std::nullopt;
      },
      false, this);
  SetModel(model);
  connect(AddPopupAction("&Delete line/s", "reflectanceDeleteRowsAction"), &QAction::triggered, this,
          &ReflectanceGridPanel::DeleteSelectedRows);
  connect(AddPopupAction("Export to Excel", "reflectanceExportAction"), &QAction::triggered, this,
          &ReflectanceGridPanel::ExportToExcel);
  connect(openButton(), &QPushButton::clicked, this, &ReflectanceGridPanel::OpenFile);
  connect(clearButton(), &QPushButton::clicked, this, &ReflectanceGridPanel::ClearAll);
}

int ReflectanceGridPanel::AddWavelengthRow(std::span<const double> wavelengths) {
  const int row = grid_.AddWavelengthRow(wavelengths);
  Refresh(true);
  return row;
}

int ReflectanceGridPanel::AddRow(const QString& name, const QStringList& values) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(values.size()));
  for (const QString& v : values) texts.push_back(v.toStdString());
  const int row = grid_.AddDataRow(name.toStdString(), texts);
  Refresh(true);
  return row;
}

int ReflectanceGridPanel::AddRow(const QString& name, std::span<const float> values, int precision, int decimals) {
  const int row = grid_.AddDataRow(name.toStdString(), values, precision, decimals);
  Refresh(true);
  return row;
}

void ReflectanceGridPanel::DeleteSelectedRows() {
  grid_.DeleteRows(selection());
  Refresh();
}

void ReflectanceGridPanel::ExportToExcel() {
  // The selection is read before the dialog runs, so the rows exported are those chosen when the
  // action was triggered.
  const RowSelection rows = selection();
  FileDialogRequest request;
  request.filters = {"Excel Workbook (*.xlsx)"};
  request.defaultSuffix = "xlsx";
  request.fileName = "reflectance.xlsx";
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  QString path = chosen.files.front();
  // A name without .xlsx gets it appended, while "Data.XLSX" is kept as it is.
  if (!path.endsWith(".xlsx", Qt::CaseInsensitive)) path += ".xlsx";
  std::string error;
  // On failure the error text from the export is shown, and nothing is opened.
  if (!ExportRowsToXlsx(grid_.table(), rows, QDir::toNativeSeparators(path).toStdString(), &error)) {
    Messages::Error(ToQt(error));
    return;
  }
  // The written workbook is handed to the desktop. If that fails, only a warning giving the path
  // is shown.
  if (!FileDialogs::OpenWithDesktop(path)) {
    Messages::Warning(QString(kExportNotOpened).arg(QDir::toNativeSeparators(path)));
  }
}

void ReflectanceGridPanel::OpenFile() {
  FileDialogRequest request;
  request.filters = {kOpenFilters[0], kOpenFilters[1]};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (!chosen.accepted()) return;
  // The number of values per line is the sampling count, or 31 when no callback was given.
  const int count = samplingCount_ ? samplingCount_() : 31;
  const GridFileResult read = ReadGridFile(chosen.files.front().toStdString(), static_cast<std::size_t>(count));
  for (const GridFileRow& row : read.rows) {
    std::vector<std::string> values;
    // Reflectance values are written with kDa2Decimals decimals and added as data rows, never as
    // wavelength rows.
    for (double v : row.values) values.push_back(GridFileValueText(v, kDa2Decimals));
    grid_.AddDataRow(row.name, values);
  }
  Refresh(true);
  if (!read.ok()) Messages::Error(ToQt(read.error));
}

void ReflectanceGridPanel::ClearAll() {
  // The Refresh that follows shows the emptied grid and drops any selection.
  grid_.ClearAll();
  Refresh();
}

}  // namespace orv::ui
