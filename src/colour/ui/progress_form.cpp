/*
 * Implements the progress window. The constructor builds the caption, the bar, a hidden time-left
 * row and "Cancel", then centres the window on the primary screen. Workers report through
 * SetMaximumIfUnset and Position, and both only move the bar forward. StartTimeLeft shows the
 * extra row and starts a one-second timer whose TimerTick turns elapsed time and the bar's
 * fraction into an estimate. Pressing "Cancel" or closing the window sets cancelRequested_ once
 * and emits cancelled. The window never closes itself, because its owner destroys it.
 */
#include "colour/ui/progress_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "common/time_left.h"

namespace orv::ui {

TProgressForm::TProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("progressForm");
  setWindowTitle(kDefaultCaption);
  auto* layout = new QVBoxLayout(this);
  caption_ = new QLabel(kDefaultCaption, this);
  caption_->setObjectName("progressCaption");
  bar_ = new QProgressBar(this);
  bar_->setObjectName("progressBar");
  // A maximum of 1 means "not yet known". SetMaximumIfUnset checks for exactly that value, so a
  // real total of 1 can still be replaced by a later call.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setMinimumWidth(280);
  cancel_ = new QPushButton(kCancelText, this);
  cancel_->setObjectName("progressCancel");
  // "Time Left:" and the estimate, hidden until a caller asks for them.
  timeRow_ = new QWidget(this);
  timeRow_->setObjectName("timeLeftRow");
  auto* timeLayout = new QHBoxLayout(timeRow_);
  timeLayout->setContentsMargins(0, 0, 0, 0);
  auto* timeTitle = new QLabel(kTimeLeftText, timeRow_);
  timeTitle->setObjectName("timeLeftTitle");
  timeLeft_ = new QLabel(timeRow_);
  timeLeft_->setObjectName("timeLeftLabel");
  timeLayout->addWidget(timeTitle);
  timeLayout->addWidget(timeLeft_, 1);
  timeRow_->hide();
  layout->addWidget(caption_);
  layout->addWidget(bar_);
  layout->addWidget(timeRow_);
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  connect(cancel_, &QPushButton::clicked, this, &TProgressForm::CancelClick);
  timer_ = new QTimer(this);
  timer_->setObjectName("timeLeftTimer");
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &TProgressForm::TimerTick);
  // The default clock is steady_clock in milliseconds. It is monotonic, so changes to the wall
  // clock cannot distort the estimate. SetClock may replace it.
  clock_ = [] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
  };
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TProgressForm::StartTimeLeft() {
  timeRow_->show();
  // Only a window that is not yet shown is resized and recentred, so a visible window does not
  // jump.
  if (!isVisible()) {
    // The window grows by the row: centred again.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  start_ = clock_();
  timer_->start();
}

void TProgressForm::TimerTick() {
  const std::int64_t elapsed = ElapsedSeconds(clock_() - start_);
  // No estimate (bar at 0) leaves the last text in place. As an example of the header's rule, 20 s
  // elapsed with the bar at 100 of 400 gives 80 - 20 = 60 s left.
  if (const auto left = SecondsLeft(elapsed, bar_->maximum(), bar_->value())) {
    timeLeft_->setText(QString::fromStdString(FormatTimeLeft(*left)));
  }
}

QString TProgressForm::timeLeftText() const { return timeLeft_->text(); }
bool TProgressForm::timeLeftShown() const { return !timeRow_->isHidden(); }

void TProgressForm::SetCaption(const QString& caption) {
  caption_->setText(caption);
  setWindowTitle(caption);
  // Wide enough for the caption in the title bar too (beside the window manager's buttons), within reason.
  QFont bold = font();
  bold.setBold(true);
  // The bold width of the caption plus 140 px for the title-bar buttons, capped at 720. For
  // example, a caption 300 px wide asks for 440. The width only ever grows.
  const int wanted = std::min(720, QFontMetrics(bold).horizontalAdvance(caption) + 140);
  if (wanted > width()) {
    setMinimumWidth(wanted);
    if (!isVisible()) {
      adjustSize();
      if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
      }
    }
  }
}

QString TProgressForm::caption() const { return caption_->text(); }

void TProgressForm::SetMaximumIfUnset(int maximum) {
  // Only the first positive total takes effect. Totals of zero or less, and every call after the
  // maximum has been set, are ignored.
  if (bar_->maximum() == 1 && maximum > 0) bar_->setMaximum(maximum);
}

void TProgressForm::Position(int line) {
  const int next = line + 1;
  if (next > bar_->value()) bar_->setValue(std::min(next, bar_->maximum()));
}

int TProgressForm::position() const { return bar_->value(); }
int TProgressForm::maximum() const { return bar_->maximum(); }

void TProgressForm::CancelClick() {
  // Repeated clicks or close attempts emit cancelled only once, and the disabled button shows that
  // the request was taken.
  if (cancelRequested_) return;
  cancelRequested_ = true;
  cancel_->setEnabled(false);
  emit cancelled();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  // Closing the window while the work runs means the same as "Cancel"; the owner closes it for good.
  CancelClick();
  // Ignoring the event keeps the window open until the owner destroys it.
  event->ignore();
}

}  // namespace orv::ui
