// "Tif File Color Converter": an L*a*b* TIFF to a CMYK TIFF through the loaded colour table, on worker threads
// below normal priority, with the time left, "Abort", and the side files the options ask for. Opened from
// "&Tools" > "Tif Lab -> Tif CMYK" (enabled while a table is loaded); made on first use and shown again later.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <memory>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv {
struct LabTiffResult;
}

namespace orv::ui {

class TifProfilerProgress;

class TTifProfilerForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Tif File Color Converter";
  static constexpr const char* kTimeLeftText = "Elaborating... Time left: ";
  static constexpr const char* kInputFilter = "Tif L*a*b* file (*.tif)";
  static constexpr const char* kOutputFilter = "Tif CMYK File (*.tif)";

  explicit TTifProfilerForm(QWidget* parent = nullptr);
  // A conversion still running is aborted (nothing is kept) before the window goes.
  ~TTifProfilerForm() override;

  bool running() const { return running_; }
  void SetPaths(const QString& input, const QString& output);

 signals:
  void conversionEnded(bool ok);

 public slots:
  void InputBrowseClick();
  void OutputBrowseClick();
  void StartClick();
  void AbortClick();
  void TimerTick();
  void RefreshTableName();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Finished(const LabTiffResult& result);

  QLineEdit* tableEdit_ = nullptr;
  QLineEdit* inputEdit_ = nullptr;
  QLineEdit* outputEdit_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* abortButton_ = nullptr;
  QLabel* timeLeftLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QTimer* timer_ = nullptr;
  QString inputPath_, outputPath_;
  bool running_ = false;
  std::int64_t lastShown_ = 0;
  QElapsedTimer started_;
  std::unique_ptr<TifProfilerProgress> progress_;
  std::jthread worker_;
};

}  // namespace orv::ui
