// The progress window of long operations: a small stay-on-top window with a caption, a bar and "Cancel". Positions
// arrive as line numbers; the bar follows the largest one reached. Reconstruction runs through ReconstructionDriver,
// which owns one of these for the time the workers run.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orv::ui {

class TProgressForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultCaption = "Please Wait...";
  static constexpr const char* kCancelText = "Cancel";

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
  bool cancelRequested_ = false;
};

}  // namespace orv::ui
