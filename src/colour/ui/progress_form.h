// The progress window of long operations: a small stay-on-top window with a caption, a bar and "Cancel". Positions
// arrive as line numbers; the bar follows the largest one reached. Reconstruction runs through ReconstructionDriver,
// which owns one of these for the time the workers run. On request the window also shows "Time Left:" with an
// estimate refreshed by a one-second timer.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv::ui {

class TProgressForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultCaption = "Please Wait...";
  static constexpr const char* kCancelText = "Cancel";
  static constexpr const char* kTimeLeftText = "Time Left:";

  explicit TProgressForm(QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  QString caption() const;
  // The bar's maximum starts at 1; the first caller that knows the amount of work sets it.
  void SetMaximumIfUnset(int maximum);
  // A position message for line n: the bar moves to n + 1 when that is further than it stands.
  void Position(int line);
  int position() const;
  int maximum() const;
  bool cancelRequested() const { return cancelRequested_; }

  // Shows the "Time Left:" labels, records the start time and starts the one-second timer.
  void StartTimeLeft();
  // One tick of the timer: with the bar at P > 0 the time label shows Round(elapsed * maximum / P) - elapsed in
  // the time-left format, elapsed being the whole seconds since the start; at P = 0 it is left as it is.
  void TimerTick();
  QString timeLeftText() const;
  bool timeLeftShown() const;
  // Milliseconds of a monotonic clock (tests put a fake one in before StartTimeLeft).
  void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

 signals:
  // "Cancel" was pressed (once).
  void cancelled();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CancelClick();

  QLabel* caption_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QWidget* timeRow_ = nullptr;
  QLabel* timeLeft_ = nullptr;
  QTimer* timer_ = nullptr;
  std::function<std::int64_t()> clock_;
  std::int64_t start_ = 0;
  bool cancelRequested_ = false;
};

}  // namespace orv::ui
