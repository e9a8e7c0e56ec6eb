#include "plastic/ui/plastic_cumres_frame.h"

#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QGraphicsLayout>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "plastic/ui/plastic_charts.h"

namespace orv::ui {

namespace {
constexpr int kGridColumns = 4;
constexpr int kPieSize = 96;
constexpr int kZoneMaxWidth = 560;
}  // namespace

TPlasticCumResFrame::TPlasticCumResFrame(QWidget* parent) : QFrame(parent) {
  setObjectName("plasticCumResFrame");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  for (int z = 0; z < kMaxZones; ++z) {
    ZoneWidgets& w = zones_[static_cast<std::size_t>(z)];
    w.group = new QGroupBox(QString("Cumulative Results Zone %1").arg(z + 1), this);
    w.group->setObjectName(QString("cumResZone%1").arg(z + 1));
    w.grid = new QTableWidget(0, kGridColumns, w.group);
    w.grid->setObjectName(QString("cumResGrid%1").arg(z + 1));
    w.grid->verticalHeader()->hide();
    w.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w.grid->setSelectionMode(QAbstractItemView::NoSelection);
    w.grid->setFocusPolicy(Qt::NoFocus);
    w.grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w.grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w.grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    w.grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    w.grid->verticalHeader()->setDefaultSectionSize(w.grid->fontMetrics().height() + 6);
    // The pie without a legend: the class names in the grid carry the slice colours.
    w.pie = MakePieView("", w.group);
    w.pie->setObjectName(QString("cumResPie%1").arg(z + 1));
    w.pie->chart()->setMargins(QMargins(0, 0, 0, 0));
    w.pie->chart()->layout()->setContentsMargins(0, 0, 0, 0);
    w.pie->chart()->setBackgroundVisible(false);
    w.pie->chart()->legend()->hide();
    w.pie->setStyleSheet("background: transparent");
    w.pie->setFixedSize(kPieSize, kPieSize);
    w.clear = new QPushButton("Clear", w.group);
    w.clear->setObjectName(QString("cumResClearButton%1").arg(z + 1));
    connect(w.clear, &QPushButton::clicked, this, [this, z] { Clear(z); });
    // The grid with "Clear" under it on the left, the pie on the right, both from the top.
    auto* g = new QHBoxLayout(w.group);
    g->setContentsMargins(6, 4, 6, 4);
    g->setSpacing(6);
    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    left->addWidget(w.grid);
    left->addWidget(w.clear, 0, Qt::AlignLeft);
    left->addStretch(1);
    g->addLayout(left, 1);
    g->addWidget(w.pie, 0, Qt::AlignTop);
    w.group->setMaximumWidth(kZoneMaxWidth);
    layout->addWidget(w.group, 1);
  }
  // Zones beyond their widest leave the rest of the panel empty rather than stretching their columns.
  layout->addStretch(0);
  Show();
}

void TPlasticCumResFrame::Setup(const std::vector<std::vector<std::string>>& names) {
  model_.Setup(names);
  Show();
}

bool TPlasticCumResFrame::Add(int zone, int cls, double area, std::int64_t pixels) {
  if (!model_.Add(zone, cls, area, pixels)) return false;
  Show();
  return true;
}

void TPlasticCumResFrame::Refresh() {
  model_.Refresh();
  Show();
}

bool TPlasticCumResFrame::Clear(int zone) {
  if (!model_.Clear(zone)) return false;
  Show();
  return true;
}

// Puts the model's texts and pies into the zone groups; the groups of zones not set up are hidden.
void TPlasticCumResFrame::Show() {
  for (int z = 0; z < kMaxZones; ++z) {
    ZoneWidgets& w = zones_[static_cast<std::size_t>(z)];
    const bool exists = z < model_.zoneCount();
    w.group->setVisible(exists);
    if (!exists) {
      w.grid->setRowCount(0);
      SetPie(w.pie, {});
      continue;
    }
    const PlasticCumResModel::Zone& zone = model_.zone(z);
    const int rows = static_cast<int>(zone.grid.size()) - 1;
    QStringList headers;
    for (const std::string& h : zone.grid[0]) headers << QString::fromStdString(h);
    w.grid->setHorizontalHeaderLabels(headers);
    w.grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kGridColumns; ++c) {
        auto* item = new QTableWidgetItem(
            QString::fromStdString(zone.grid[static_cast<std::size_t>(r) + 1][static_cast<std::size_t>(c)]));
        if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == 0) item->setData(Qt::DecorationRole, BgrColour(PlasticCumResModel::ClassColourBgr(r)));
        w.grid->setItem(r, c, item);
      }
    // As tall as the header and the class rows, up to five of them; more scroll.
    const int shownRows = std::min(rows, 5);
    w.grid->setFixedHeight(w.grid->horizontalHeader()->sizeHint().height() +
                           shownRows * w.grid->verticalHeader()->defaultSectionSize() + 2 * w.grid->frameWidth());
    std::vector<PieSlice> slices;
    for (const PlasticCumResModel::Slice& s : zone.pie)
      slices.push_back({QString::fromStdString(s.label), s.value, BgrColour(s.bgr)});
    SetPie(w.pie, slices);
    // The grid names the slices; labels around a pie this small would be cut.
    if (auto* series = qobject_cast<QPieSeries*>(w.pie->chart()->series().value(0)))
      for (QPieSlice* slice : series->slices()) slice->setLabelVisible(false);
  }
}

}  // namespace orv::ui
