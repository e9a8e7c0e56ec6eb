/*
 * Shows a colour table in a read-only nine-column grid with a coloured status line, and saves the
 * session profiler's table through a file dialog. The constructor sizes the columns from the
 * current fonts. ShowColorTable refills every row on each call. SaveClick writes the table the
 * session profiler holds, not the grid's contents.
 */
#include "inkjet/ui/view_cmyk_form.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/number_format.h"
#include "inkjet/ui/inkjet_session.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/messages.h"

namespace orv::ui {

TViewCMYKForm::TViewCMYKForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("viewCmykForm");
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu("File");
  file->setObjectName("fileMenu");
  QAction* save = file->addAction("Save");
  save->setObjectName("saveAction");
  connect(save, &QAction::triggered, this, &TViewCMYKForm::SaveClick);
  layout->setMenuBar(bar);

  grid_ = new QTableWidget(0, 9, this);
  grid_->setObjectName("colorTableGrid");
  grid_->setHorizontalHeaderLabels({"Row", "Column", "C", "M", "Y", "K", "L*", "a*", "b*"});
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Columns at least 44 pixels wide, wider when the font needs it for the header or the widest value
  // ("Column", "-128.00"); compact rows.
  const QFontMetrics header(grid_->horizontalHeader()->font());
  const QFontMetrics cells(grid_->font());
  int total = 0;
  for (int c = 0; c < 9; ++c) {
    // Each column's sample sets its minimum width: row and column numbers, then ink amounts, then
    // L*a*b* values. For example, a header measuring 40 px with a sample of 30 px gives max(44,
    // 54, 42) = 54.
    const QString widest = c < 2 ? QString("-9999") : c < 6 ? QString("100") : QString("-128.00");
    const int width = std::max({44, header.horizontalAdvance(grid_->horizontalHeaderItem(c)->text()) + 14,
                                cells.horizontalAdvance(widest) + 12});
    grid_->setColumnWidth(c, width);
    total += width;
  }
  grid_->verticalHeader()->setDefaultSectionSize(cells.height() + 6);
  // Covers all columns, the vertical scroll bar and both frame edges, so the grid opens without a
  // horizontal scroll bar.
  grid_->setMinimumWidth(total + grid_->verticalScrollBar()->sizeHint().width() + 2 * grid_->frameWidth());
  grid_->setMinimumHeight(300);
  layout->addWidget(grid_);
  status_ = new QLabel(this);
  status_->setObjectName("statusLabel");
  layout->addWidget(status_);
}

void TViewCMYKForm::ShowColorTable(const TColorDataArray& table) {
  // Setting the row count first drops the rows left from a longer earlier table, and setItem then
  // replaces the item in each cell.
  grid_->setRowCount(static_cast<int>(table.size()));
  // The status line comes from TableIncomplete and does not depend on the red rows painted below.
  incomplete_ = TableIncomplete(table);
  const auto fixed2 = [](double v) { return QString::fromStdString(FormatFixed(v, 15, 2)); };
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const TColorData& e = table[static_cast<std::size_t>(i)];
    const QString texts[9] = {QString::number(e.Row), QString::number(e.Column), QString::number(e.C),
                              QString::number(e.M),   QString::number(e.Y),      QString::number(e.K),
                              fixed2(e.L),            fixed2(e.a),               fixed2(e.b)};
    // A row whose colour reads 0.00 0.00 0.00 is painted red: its patch was not measured.
    const bool red = texts[6] == "0.00" && texts[7] == "0.00" && texts[8] == "0.00";
    for (int c = 0; c < 9; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      if (red) item->setBackground(Qt::red);
      grid_->setItem(i, c, item);
    }
  }
  if (incomplete_) {
    status_->setText(QString::fromUtf8(kIncompleteTableText.data(), static_cast<int>(kIncompleteTableText.size())));
    status_->setStyleSheet("color: red");
  } else {
    status_->setText(QString::fromUtf8(kCompleteTableText.data(), static_cast<int>(kCompleteTableText.size())));
    status_->setStyleSheet("color: green");
  }
}

void TViewCMYKForm::SaveClick() {
  FileDialogRequest request;
  request.filters = QStringList{kSaveFilter, kSaveReflectanceFilter};
  request.defaultSuffix = "clm";
  // The dialog asks before an existing file is overwritten.
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  std::string message;
  // Filter index 2, the "with Reflectance" entry, selects the reflectance variant. A failed save
  // shows the profiler's message.
  if (!InkjetSession::Get().profiler().Save(chosen.files.front().toStdString(), chosen.filterIndex == 2, message))
    Messages::Error(QString::fromStdString(message));
}

}  // namespace orv::ui
