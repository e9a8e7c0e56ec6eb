/*
 * Keeps the single "Cumulative Results" window, which shows the history of sample rows, the totals
 * and a PP/PE pie. Every change goes through the CumulativeResults held in results_: AddSample,
 * ClearLast and ClearAll change it and then call Refresh. Refresh rebuilds the whole grid, the
 * four total labels and the pie from that model. Instance creates the window once, places it and
 * shows it, and later calls return that same window.
 */
#include "plastic/ui/cumulative_form.h"

#include <QChartView>
#include <QPieSeries>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "plastic/ui/plastic_charts.h"

namespace orv::ui {

namespace {
// QPointer resets itself to null if the window is destroyed, so Instance can tell whether a window
// still exists.
QPointer<TCumulativeResultsForm> g_instance;
}  // namespace

TCumulativeResultsForm::TCumulativeResultsForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("cumulativeResultsForm");
  setWindowTitle(kTitle);
  auto* history = new QGroupBox("Sample history", this);
  // Starts with one row, the empty row that Refresh keeps at the end of the grid.
  grid_ = new QTableWidget(1, CumulativeResults::kColumns, history);
  grid_->setObjectName("cumulativeGrid");
  QStringList headers;
  for (const auto& h : CumulativeResults::Headers()) headers << QString::fromStdString(h);
  grid_->setHorizontalHeaderLabels(headers);
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto* clearLast = new QPushButton("Clear Last", history);
  clearLast->setObjectName("clearLastButton");
  auto* clearAll = new QPushButton("Clear All", history);
  clearAll->setObjectName("clearAllButton");
  connect(clearLast, &QPushButton::clicked, this, &TCumulativeResultsForm::ClearLast);
  connect(clearAll, &QPushButton::clicked, this, &TCumulativeResultsForm::ClearAll);
  auto* h = new QGridLayout(history);
  h->addWidget(grid_, 0, 0, 1, 2);
  h->addWidget(clearLast, 1, 0);
  h->addWidget(clearAll, 1, 1);
  pie_ = MakePieView("", this);
  pie_->setObjectName("cumulativePie");
  pie_->setMinimumSize(260, 200);
  // Room around the pie for the slice labels outside it, which the narrow chart would otherwise cut to "...".
  if (auto* series = pie_->chart()->series().isEmpty() ? nullptr : qobject_cast<QPieSeries*>(pie_->chart()->series().front()))
    series->setPieSize(0.55);
  auto* total = new QGroupBox("Total", this);
  auto* t = new QGridLayout(total);
  const char* captions[] = {"PP", "PE", "n Pixel", "Area [cm\u00B2]"};
  t->addWidget(new QLabel(captions[0], total), 0, 1);
  t->addWidget(new QLabel(captions[1], total), 0, 2);
  t->addWidget(new QLabel(captions[2], total), 1, 0);
  t->addWidget(new QLabel(QString::fromUtf8(captions[3]), total), 2, 0);
  // Total i goes to row 1 + i / 2 and column 1 + i % 2, so 0 is pixels PP, 1 is pixels PE, 2 is
  // area PP and 3 is area PE, under the "PP" and "PE" captions.
  for (int i = 0; i < 4; ++i) {
    totals_[i] = new QLabel("0", total);
    totals_[i]->setObjectName(QString("cumulativeTotal%1").arg(i));
    t->addWidget(totals_[i], 1 + i / 2, 1 + i % 2);
  }
  auto* layout = new QGridLayout(this);
  layout->addWidget(history, 0, 0, 2, 1);
  layout->addWidget(pie_, 0, 1);
  layout->addWidget(total, 1, 1);
  layout->setColumnStretch(0, 3);  // the grid's seven columns get the room
  layout->setColumnStretch(1, 1);
  resize(900, 360);
  // Fills the grid, the totals and the pie from the model before the window is first shown.
  Refresh();
}

TCumulativeResultsForm::~TCumulativeResultsForm() = default;

TCumulativeResultsForm* TCumulativeResultsForm::Instance(bool create) {
  if (!g_instance && create) {
    g_instance = new TCumulativeResultsForm();
    // Closing the window only hides it, so the history survives and Instance keeps returning the
    // same window.
    g_instance->setAttribute(Qt::WA_DeleteOnClose, false);
    // In the screen's lower left corner, where it leaves the image windows' tool windows on the right free.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      constexpr int kFrameAllowance = 40;  // the title bar, unknown before the window is shown
      // Places the window's bottom kFrameAllowance above the work area's bottom, without going
      // above its top. For example, with a work area from 0 to 1079 and a height of 360: 1080 -
      // 360 - 40 = 680.
      g_instance->move(area.left(), std::max(area.top(), area.bottom() + 1 - g_instance->height() - kFrameAllowance));
    }
    g_instance->show();
  }
  // Is nullptr when `create` is false and no window exists yet.
  return g_instance.data();
}

void TCumulativeResultsForm::AddSample(const PlasticViewModel& view) {
  view.AddSampleTo(results_);
  Refresh();
}

void TCumulativeResultsForm::ClearLast() {
  results_.ClearLast();
  Refresh();
}

void TCumulativeResultsForm::ClearAll() {
  results_.ClearAll();
  Refresh();
}

QString TCumulativeResultsForm::totalText(int i) const { return totals_[i]->text(); }

void TCumulativeResultsForm::Refresh() {
  const auto& rows = results_.rows();
  // With n samples there are n + 1 rows; rows 0..n-1 hold the samples and row n is blank.
  grid_->setRowCount(static_cast<int>(rows.size()) + 1);  // the empty last row receives the next sample
  for (int r = 0; r <= static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < CumulativeResults::kColumns; ++c) {
      const QString text = r < static_cast<int>(rows.size())
                               ? QString::fromStdString(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                               : QString();
      // setItem replaces the item already in that cell, so every call rewrites all cells instead
      // of appending.
      grid_->setItem(r, c, new QTableWidgetItem(text));
    }
  const auto texts = results_.TotalTexts();
  for (int i = 0; i < 4; ++i) totals_[i]->setText(QString::fromStdString(texts[static_cast<std::size_t>(i)]));
  std::vector<PieSlice> slices;
  const auto& pie = results_.pie();
  // The pie is drawn only for exactly two shares; with any other count an empty list is passed and
  // SetPie clears the pie.
  if (pie.size() == 2) {
    slices.push_back({"PP", pie[0], BgrColour(ClassColourBgr(0))});
    slices.push_back({"PE", pie[1], BgrColour(ClassColourBgr(1))});
  }
  SetPie(pie_, slices);
  grid_->resizeColumnsToContents();
  // Selects the blank last row, so the selection marks where the next sample will go.
  grid_->selectRow(static_cast<int>(rows.size()));
}

}  // namespace orv::ui
