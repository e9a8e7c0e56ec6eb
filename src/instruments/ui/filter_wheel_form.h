// "Filter Wheel": the dial of the 14 filters, the filter under the beam and the buttons that turn the wheel.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "instruments/motor.h"

namespace orv::ui {

class FilterDial : public QWidget {
  Q_OBJECT
 public:
  explicit FilterDial(QWidget* parent = nullptr);
  void SetAngle(float degrees);
  float angle() const { return angle_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  float angle_ = 0;
};

class TFilterWheelForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 242;
  explicit TFilterWheelForm(std::shared_ptr<TFilterWheel> wheel, QWidget* parent = nullptr);

  // The timer's work: read the position, show "F=n", turn the dial. Also run when the window is shown.
  void UpdatePositionTimer();
  QLabel* positionLabel() const { return positionLabel_; }
  QLineEdit* targetField() const { return targetField_; }
  FilterDial* dial() const { return dial_; }
  QTimer* timer() const { return &const_cast<QTimer&>(timer_); }

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void HomeClick();
  void PrevClick();
  void NextClick();
  void GoClick();

  std::shared_ptr<TFilterWheel> wheel_;
  FilterDial* dial_;
  QLabel* positionLabel_;
  QLabel* statusLabel_;
  QLineEdit* targetField_;
  QTimer timer_;
};

}  // namespace orv::ui
