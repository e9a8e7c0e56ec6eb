/*
 * Shows a region's pixels as a point cloud and the region's table, in a window owned by the image
 * window. OpenLabGraph checks the settings, builds the form, fills the table, places the window
 * beside its owner inside the screen and shows it. Each move of a scroll bar goes through
 * AnglesChanged to LabProjectionView::SetAngles, whose repaint projects the axes and points with a
 * LabView made from the current size and angles. The grid button switches between the paint area
 * and the table, which share one rectangle.
 */
#include "image/ui/graph3d_form.h"

#include <QHeaderView>
#include <algorithm>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

#include "shell/settings_record.h"
#include "sif/spectral_image.h"

namespace orv::ui {

namespace {
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

LabProjectionView::LabProjectionView(QWidget* parent) : QWidget(parent) {
  setObjectName("labPaintArea");
  // paintEvent fills the whole rectangle white first, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LabProjectionView::SetPoints(std::vector<RoiPoint> points) {
  points_ = std::move(points);
  update();
}

void LabProjectionView::SetAngles(int azimuth, int elevation) {
  azimuth_ = azimuth;
  elevation_ = elevation;
  update();
}

// Built again on each call from the current size and angles, so a resize changes the projection
// with no stored state.
LabView LabProjectionView::view() const { return MakeLabView(width(), height(), azimuth_, elevation_); }

void LabProjectionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(255, 255, 255));
  const LabView v = view();
  // Axes in red, their names in black at the far end.
  p.setPen(QPen(QColor(255, 0, 0), 1));
  const auto axes = ProjectLabAxes(v);
  for (const LabScreenAxis& a : axes) p.drawLine(a.from.x, a.from.y, a.to.x, a.to.y);
  p.setPen(QColor(0, 0, 0));
  for (const LabScreenAxis& a : axes) p.drawText(a.to.x, a.to.y, Q(a.name));
  // Every point a single pixel of its own colour.
  for (const RoiPoint& pt : points_) {
    const LabScreenPoint s = ProjectLabPoint(v, pt.a, pt.b, pt.z);
    p.setPen(QColor(pt.colour.red, pt.colour.green, pt.colour.blue));
    p.drawPoint(s.x, s.y);
  }
}

TGraph3DForm::TGraph3DForm(QWidget* owner, const QString& title, std::vector<RoiPoint> points,
                           std::vector<float> meanSpectrum)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), mean_(std::move(meanSpectrum)) {
  setObjectName("graph3dForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(title);
  view_ = new LabProjectionView(this);
  view_->SetPoints(std::move(points));
  azimuth_ = new QScrollBar(Qt::Horizontal, this);
  azimuth_->setObjectName("azimuthScrollBar");
  elevation_ = new QScrollBar(Qt::Vertical, this);
  elevation_->setObjectName("elevationScrollBar");
  for (QScrollBar* bar : {azimuth_, elevation_}) {
    // Both bars run from 0 to kLabViewMaxAngle and start at 0. Connecting after setValue means no
    // signal fires here, which is why AnglesChanged is called once at the end of the constructor.
    bar->setRange(0, kLabViewMaxAngle);
    bar->setValue(0);
    connect(bar, &QScrollBar::valueChanged, this, &TGraph3DForm::AnglesChanged);
  }
  table_ = new QTableWidget(this);
  table_->setObjectName("labTable");
  table_->setColumnCount(5);
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setDefaultSectionSize(18);
  table_->horizontalHeader()->setDefaultSectionSize(64);
  table_->hide();
  gridButton_ = new QToolButton(this);
  gridButton_->setObjectName("showHideGridButton");
  gridButton_->setToolTip(kShowHideGridText);
  gridButton_->setText("#");
  connect(gridButton_, &QToolButton::clicked, this, [this] {
    const bool showTable = !table_->isVisible();
    table_->setVisible(showTable);
    view_->setVisible(!showTable);
  });
  // Gives the view its first angles and the bars their tooltips: azimuth 0 and elevation
  // kLabViewMaxAngle.
  AnglesChanged();
  resize(300, 300);
}

void TGraph3DForm::AnglesChanged() {
  azimuth_->setToolTip(QString::number(azimuth_->value()) + QChar(0x00B0));
  elevation_->setToolTip(QString::number(elevation_->value()) + QChar(0x00B0));
  // The vertical bar is inverted: its top (0) gives elevation kLabViewMaxAngle and its bottom
  // gives 0.
  view_->SetAngles(azimuth_->value(), kLabViewMaxAngle - elevation_->value());
}

void TGraph3DForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The paint area and the table take the client area less one bar each way: the azimuth bar above them, the
  // elevation bar beside them, the button in the corner.
  const int w = std::max(1, width() - kBarSize);
  // The floor of 1 keeps the sizes positive when the window is smaller than a bar. For example, a
  // 300 by 300 window gives a 282 by 282 paint area.
  const int h = std::max(1, height() - kBarSize);
  azimuth_->setGeometry(0, 0, w, kBarSize);
  gridButton_->setGeometry(w, 0, kBarSize, kBarSize);
  elevation_->setGeometry(w, kBarSize, kBarSize, h);
  view_->setGeometry(0, kBarSize, w, h);
  table_->setGeometry(0, kBarSize, w, h);
}

void TGraph3DForm::UpdateTable(const LabGraphTable& rows) {
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < 5; ++c) table_->setItem(r, c, new QTableWidgetItem(Q(rows[static_cast<std::size_t>(r)][c])));
}

TGraph3DForm* OpenLabGraph(QWidget* owner, const SettingsRecord& settings, const QString& imageName,
                           const SpectralImage& image, const Roi& roi, const RoiStatistics& st, int counter) {
  // No window is made unless both settings are on, at least one pixel was counted and the
  // statistics carry colour.
  if (!settings.showColourValues || !settings.show3dLab || st.n == 0 || !st.hasColour) return nullptr;
  const std::string name = imageName.toStdString();
  auto* form = new TGraph3DForm(owner, Q(LabGraphTitle(counter, name)), st.points, st.mean);
  form->UpdateTable(MakeLabGraphTable(name, roi, st, image.bandTable(), image.isLab()));
  if (owner != nullptr) {
    // Beside the image window, each new graph a step further so that earlier ones stay in sight.
    const int earlier = static_cast<int>(owner->findChildren<TGraph3DForm*>(Qt::FindDirectChildrenOnly).size()) - 1;
    const QRect frame = owner->frameGeometry();
    QPoint at(frame.right() + 1 + 20 * (earlier % 10), frame.top() + 20 * (earlier % 10));
    if (const QScreen* screen = owner->screen()) {
      const QRect area = screen->availableGeometry();
      // std::max keeps the upper bound of the clamp at or above the lower one when the window is
      // larger than the available area. In that case the window sits at the area's left or top
      // edge.
      at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - form->width())));
      at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - form->height())));
    }
    form->move(at);
  }
  // Shown only after the table is filled, so it never appears empty.
  form->show();
  return form;
}

}  // namespace orv::ui
