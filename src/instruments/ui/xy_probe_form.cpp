/*
 * Builds the "XY Probe" window for the X motor: five exclusive direction buttons, a target field
 * with Go to, Home, a hidden Set 0 and a position label. Each button looks up the motor through
 * MotorRef at click time and does nothing when there is none. While the window is shown, a
 * one-second timer reads the X position; showing reads it at once and starts the timer, and hiding
 * stops it.
 */
#include "instruments/ui/xy_probe_form.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace orv::ui {

QPushButton* TXyProbeForm::Button(const QString& text, const QString& name, bool checkable) {
  auto* b = new QPushButton(text, this);
  b->setObjectName(name);
  b->setCheckable(checkable);
  b->setAutoDefault(false);
  return b;
}

TXyProbeForm::TXyProbeForm(MotorRef x, MotorRef y, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), x_(std::move(x)), y_(std::move(y)) {
  setObjectName("xyProbeForm");
  setWindowTitle("XY Probe");
  auto* grid = new QGridLayout(this);
  auto* row = new QHBoxLayout;
  directions_ = new QButtonGroup(this);
  directions_->setExclusive(true);
  struct Dir {
    const char* text;
    const char* name;
    // The TMotor member that the button calls on the X motor.
    std::int32_t (TMotor::*op)();
  };
  const Dir dirs[] = {{"<<", "fastRewindButton", &TMotor::FastRewind},
                      {"<", "rewindButton", &TMotor::Rewind},
                      {"Stop", "stopButton", &TMotor::Stop},
                      {">", "forwardButton", &TMotor::Forward},
                      {">>", "fastForwardButton", &TMotor::FastForward}};
  for (const Dir& d : dirs) {
    QPushButton* b = Button(d.text, d.name, true);
    directions_->addButton(b);
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, op = d.op] {
      // x_ may be empty or may return null; in either case the click is dropped.
      if (TMotor* m = x_ ? x_() : nullptr) (m->*op)();
    });
  }
  // Stop starts checked; afterwards the group records the last direction clicked, not what the
  // motor reports.
  findChild<QPushButton*>("stopButton")->setChecked(true);
  grid->addLayout(row, 0, 0, 1, 3);
  grid->addWidget(new QLabel("X position to reach (mm)", this), 1, 0);
  targetField_ = new QLineEdit("0", this);
  targetField_->setObjectName("targetField");
  grid->addWidget(targetField_, 1, 1);
  QPushButton* go = Button("Go to", "goToButton", false);
  grid->addWidget(go, 1, 2);
  connect(go, &QPushButton::clicked, this, [this] {
    TMotor* m = x_ ? x_() : nullptr;
    TMotor* ym = y_ ? y_() : nullptr;
    bool ok = false;
    const double v = targetField_->text().trimmed().toDouble(&ok);
    // A missing X motor, or a target that is not a number, is dropped without a message.
    if (m == nullptr || !ok) return;
    // The move uses the Y motor's normal speed when the Y motor exists; otherwise no speed is set
    // here.
    if (ym != nullptr) m->SetSpeed(ym->normalSpeed);
    m->MoveTo(static_cast<float>(v));
  });
  grid->addWidget(new QLabel("Actual X axis position (mm)", this), 2, 0);
  positionLabel_ = new QLabel(this);
  positionLabel_->setObjectName("positionLabel");
  grid->addWidget(positionLabel_, 2, 1);
  QPushButton* home = Button("Home", "homeButton", false);
  grid->addWidget(home, 3, 0);
  connect(home, &QPushButton::clicked, this, [this] {
    if (TMotor* m = x_ ? x_() : nullptr) m->StartHoming();
  });
  QPushButton* zero = Button("Set 0", "setZeroButton", false);
  zero->hide();
  grid->addWidget(zero, 3, 1);
  connect(zero, &QPushButton::clicked, this, [this] {
    if (TMotor* m = x_ ? x_() : nullptr) m->SetPositionCounter(0);
  });
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &TXyProbeForm::PositionTimer);
}

void TXyProbeForm::PositionTimer() {
  TMotor* m = x_ ? x_() : nullptr;
  // With no X motor, a default PositionRead goes through the same display.
  const PositionRead p = m != nullptr ? m->GetPositionMm() : PositionRead{};
  // A failed read shows its status code, never a made-up position.
  positionLabel_->setText(p.ok() ? QString::number(static_cast<double>(p.mm), 'f', 2)
                                 : QString("(%1)").arg(p.status));
}

void TXyProbeForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reads at once so the label is not blank during the first second.
  PositionTimer();
  timer_.start();
}

void TXyProbeForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

}  // namespace orv::ui
