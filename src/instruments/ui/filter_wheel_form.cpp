/*
 * A tool window that polls a shared filter wheel every 100 ms and shows its filter number and
 * angle on a painted dial. Prev, Next, GO and Home pass their requests to the wheel's GoToPosition
 * and StartHoming without waiting; the next timer tick shows where the wheel has gone. A failed
 * read shows its status code and leaves the dial where it was.
 */
#include "instruments/ui/filter_wheel_form.h"

#include <QGridLayout>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>

#include "instruments/filter_wheel_dial.h"

namespace orv::ui {

FilterDial::FilterDial(QWidget* parent) : QWidget(parent) {
  setObjectName("filterDial");
  setFixedSize(122, 122);
}

void FilterDial::SetAngle(float degrees) {
  // Equal angles skip the repaint, so the 100 ms poll does not redraw a wheel at rest.
  if (degrees == angle_) return;
  angle_ = degrees;
  update();
}

void FilterDial::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), palette().window());
  // Circles of 20 x 20 around (50, 50) with radius 50: their boxes reach from 0 to 120; shifted by 1 to fit.
  for (int i = 1; i <= 14; ++i) {
    const DialColour c = FilterCircleColour(i);
    const DialPoint centre = FilterCircleCentre(angle_, i);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(c.red, c.green, c.blue));
    p.drawEllipse(QRectF(centre.x + 1, centre.y + 1, 20, 20));
  }
  // The pointer is an 8 x 8 black dot drawn after the filters, so it lies on top of them.
  const DialPoint tip = DialPointer(angle_);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(tip.x + 1, tip.y + 1, 8, 8));
}

TFilterWheelForm::TFilterWheelForm(std::shared_ptr<TFilterWheel> wheel, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), wheel_(std::move(wheel)) {
  setObjectName("filterWheelForm");
  setWindowTitle("Filter Wheel");
  // Deleted when closed, which also ends the timer it owns.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(3, 3, 3, 3);
  dial_ = new FilterDial(this);
  grid->addWidget(dial_, 0, 0, 1, 2, Qt::AlignCenter);
  positionLabel_ = new QLabel("F=", this);
  positionLabel_->setObjectName("positionLabel");
  grid->addWidget(positionLabel_, 1, 0, 1, 2, Qt::AlignCenter);
  auto* home = new QPushButton("&Home", this);
  home->setObjectName("homeButton");
  auto* prev = new QPushButton("&Prev", this);
  prev->setObjectName("prevButton");
  auto* next = new QPushButton("&Next", this);
  next->setObjectName("nextButton");
  targetField_ = new QLineEdit("1", this);
  targetField_->setObjectName("targetField");
  auto* go = new QPushButton("GO", this);
  go->setObjectName("goButton");
  grid->addWidget(prev, 2, 0);
  grid->addWidget(next, 2, 1);
  grid->addWidget(targetField_, 3, 0);
  grid->addWidget(go, 3, 1);
  grid->addWidget(home, 4, 0, 1, 2);
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName("statusLabel");
  grid->addWidget(statusLabel_, 5, 0, 1, 2);
  for (QPushButton* b : {home, prev, next, go}) b->setAutoDefault(false);
  connect(home, &QPushButton::clicked, this, &TFilterWheelForm::HomeClick);
  connect(prev, &QPushButton::clicked, this, &TFilterWheelForm::PrevClick);
  connect(next, &QPushButton::clicked, this, &TFilterWheelForm::NextClick);
  connect(go, &QPushButton::clicked, this, &TFilterWheelForm::GoClick);
  connect(targetField_, &QLineEdit::returnPressed, this, &TFilterWheelForm::GoClick);
  setFixedSize(kWidth, kHeight);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &TFilterWheelForm::UpdatePositionTimer);
  timer_.start();
}

void TFilterWheelForm::UpdatePositionTimer() {
  const TFilterWheel::Angle a = wheel_->UpdatePosition();
  // On failure only the status label changes; the filter label and dial keep their last values.
  if (a.status < 0) {
    statusLabel_->setText(QString::number(a.status));
    return;
  }
  statusLabel_->clear();
  positionLabel_->setText(QString("F=%1").arg(wheel_->currentPosition));
  dial_->SetAngle(a.degrees);
}

void TFilterWheelForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdatePositionTimer();
}

void TFilterWheelForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  const QScreen* s = screen();
  if (s == nullptr) return;
  const QRect g = s->geometry();
  // A screen 1920 wide allows left 0..1792, so a move to 1850 is pulled back to 1792. That
  // corrected move raises another moveEvent, which then passes unchanged.
  const int left = std::clamp(event->pos().x(), 0, std::max(0, g.width() - kWidth));
  const int top = std::clamp(event->pos().y(), 0, std::max(0, g.height() - kHeight));
  if (left != event->pos().x() || top != event->pos().y()) move(left, top);
}

void TFilterWheelForm::HomeClick() { wheel_->StartHoming(); }

void TFilterWheelForm::PrevClick() {
  const int n = wheel_->positionCount;
  // Wraps around: Prev from filter 1 goes to positionCount, and Next from the last filter goes to
  // 1.
  wheel_->GoToPosition(wheel_->currentPosition == 1 ? n : wheel_->currentPosition - 1);
}

void TFilterWheelForm::NextClick() {
  const int n = wheel_->positionCount;
  wheel_->GoToPosition(wheel_->currentPosition == n ? 1 : wheel_->currentPosition + 1);
}

void TFilterWheelForm::GoClick() {
  bool ok = false;
  // Surrounding spaces are ignored; any other text that is not an integer leaves the wheel
  // untouched.
  const qlonglong v = targetField_->text().trimmed().toLongLong(&ok);
  if (!ok) {
    statusLabel_->setText("Not a filter number");
    return;
  }
  // Reduced modulo 14 here: 15 goes to 1, and 14 goes to 0, which GoToPosition takes as the last
  // filter.
  wheel_->GoToPosition(static_cast<std::int32_t>(v % 14));
}

}  // namespace orv::ui
