// "XY Probe": the X axis moved by hand, with its position read every second while shown.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "instruments/motor.h"

namespace orv::ui {

class TXyProbeForm : public QWidget {
  Q_OBJECT
 public:
  // The motors as they are when a button is used (they may not exist).
  using MotorRef = std::function<TMotor*()>;
  TXyProbeForm(MotorRef x, MotorRef y, QWidget* parent = nullptr);

  void PositionTimer();
  QLabel* positionLabel() const { return positionLabel_; }
  QLineEdit* targetField() const { return targetField_; }
  QTimer* timer() { return &timer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPushButton* Button(const QString& text, const QString& name, bool checkable);

  MotorRef x_, y_;
  QLabel* positionLabel_;
  QLineEdit* targetField_;
  QButtonGroup* directions_;
  QTimer timer_;
};

}  // namespace orv::ui
