/*
 * Runs the Lab TIFF to CMYK conversion on a worker thread and shows its progress. StartClick puts
 * the parameters, options and a copy of the colour table into a job, starts a jthread, and starts
 * a one-second timer. The worker sends the line total through a queued signal and the lines done
 * through an atomic that TimerTick polls for the bar and the time-left label. Finished runs on the
 * GUI thread through a queued call and resets the window. AbortClick and the destructor set the
 * abort flag that the worker reads.
 */
#include "inkjet/ui/tif_profiler_form.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "common/time_left.h"
#include "inkjet/lab_tiff_to_cmyk.h"
#include "inkjet/ui/inkjet_session.h"
#include "platform/platform.h"
#include "shell/settings_record.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

// What the workers report: the lines done (read by the window's timer) and the abort request (read by them).
class TifProfilerProgress : public QObject, public LabTiffProgress {
  Q_OBJECT

 public:
  // This runs on the worker thread, and the signal reaches the window through the queued
  // connection below. The second argument is ignored.
  void OnStart(std::int64_t lines, int) override { emit started(static_cast<int>(lines)); }
  // Relaxed order is enough here, because the count is only read for display.
  void OnLines(std::int64_t done) override { linesDone.store(done, std::memory_order_relaxed); }
  bool IsCancelled() const override { return abort.load(std::memory_order_relaxed); }
  std::atomic<std::int64_t> linesDone{0};
  std::atomic<bool> abort{false};

 signals:
  void started(int lines);
};

namespace {

QLineEdit* FileGroup(QVBoxLayout* layout, QWidget* parent, const QString& title, const QString& name,
                     QPushButton** browse) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(name + "Group");
  auto* row = new QHBoxLayout(group);
  auto* edit = new QLineEdit(group);
  edit->setObjectName(name + "Edit");
  edit->setReadOnly(true);
  edit->setMinimumWidth(260);
  row->addWidget(edit);
  // Passing nullptr for browse gives a read-only field with no button, as used for the table name.
  if (browse) {
    *browse = new QPushButton("...", group);
    (*browse)->setObjectName(name + "BrowseButton");
    (*browse)->setFixedWidth(32);
    row->addWidget(*browse);
  }
  layout->addWidget(group);
  return edit;
}

}  // namespace

TTifProfilerForm::TTifProfilerForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      progress_(std::make_unique<TifProfilerProgress>()) {
  setObjectName("tifProfilerForm");
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  tableEdit_ = FileGroup(layout, this, "Color Table in use", "colorTableInUse", nullptr);
  QPushButton* inputBrowse = nullptr;
  QPushButton* outputBrowse = nullptr;
  inputEdit_ = FileGroup(layout, this, "Input File", "input", &inputBrowse);
  outputEdit_ = FileGroup(layout, this, "Output File", "output", &outputBrowse);
  auto* row = new QHBoxLayout;
  startButton_ = new QPushButton("Start Elaboration", this);
  startButton_->setObjectName("startButton");
  abortButton_ = new QPushButton("Abort", this);
  abortButton_->setObjectName("abortButton");
  timeLeftLabel_ = new QLabel(kTimeLeftText, this);
  timeLeftLabel_->setObjectName("timeLeftLabel");
  timeLeftLabel_->setMinimumWidth(230);
  timeLeftLabel_->hide();
  row->addWidget(startButton_);
  row->addWidget(abortButton_);
  row->addWidget(timeLeftLabel_, 1);
  layout->addLayout(row);
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("progressBar");
  // The range is 0 to 1 until started reports the real line count.
  progressBar_->setRange(0, 1);
  progressBar_->setValue(0);
  layout->addWidget(progressBar_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  timer_ = new QTimer(this);
  timer_->setObjectName("timeLeftTimer");
  timer_->setInterval(1000);

  connect(inputBrowse, &QPushButton::clicked, this, &TTifProfilerForm::InputBrowseClick);
  connect(outputBrowse, &QPushButton::clicked, this, &TTifProfilerForm::OutputBrowseClick);
  connect(startButton_, &QPushButton::clicked, this, &TTifProfilerForm::StartClick);
  connect(abortButton_, &QPushButton::clicked, this, &TTifProfilerForm::AbortClick);
  connect(timer_, &QTimer::timeout, this, &TTifProfilerForm::TimerTick);
  connect(&InkjetSession::Get(), &InkjetSession::tableChanged, this, &TTifProfilerForm::RefreshTableName);
  connect(progress_.get(), &TifProfilerProgress::started, this, [this](int lines) {
    // std::max keeps the range at least 0 to 1, since a maximum of 0 would make QProgressBar show
    // a busy indicator instead of progress.
    progressBar_->setMaximum(std::max(lines, 1));
  }, Qt::QueuedConnection);
  RefreshTableName();
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TTifProfilerForm::~TTifProfilerForm() {
  // The signal is disconnected first, so a queued started cannot reach this window. The flag is
  // then set and the thread joined, so the worker stops using progress_ before any member is
  // destroyed.
  disconnect(progress_.get(), nullptr, this, nullptr);
  progress_->abort = true;
  if (worker_.joinable()) worker_.join();
}

void TTifProfilerForm::showEvent(QShowEvent* event) {
  RefreshTableName();
  QWidget::showEvent(event);
}

void TTifProfilerForm::RefreshTableName() { tableEdit_->setText(InkjetSession::Get().tableFileName()); }

void TTifProfilerForm::SetPaths(const QString& input, const QString& output) {
  inputPath_ = input;
  outputPath_ = output;
  inputEdit_->setText(QFileInfo(input).fileName());
  outputEdit_->setText(QFileInfo(output).fileName());
}

void TTifProfilerForm::InputBrowseClick() {
  FileDialogRequest request;
  request.filters = QStringList{kInputFilter};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  if (chosen.accepted()) SetPaths(chosen.files.front(), outputPath_);
}

void TTifProfilerForm::OutputBrowseClick() {
  FileDialogRequest request;
  request.filters = QStringList{kOutputFilter};
  request.defaultSuffix = "tif";
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (chosen.accepted()) SetPaths(inputPath_, chosen.files.front());
}

void TTifProfilerForm::StartClick() {
  // Start does nothing while running, when the input is not an existing file, or when no output is
  // chosen.
  if (running_ || !QFileInfo(inputPath_).isFile() || outputPath_.isEmpty()) return;
  // The finished thread of the last run is joined before worker_ is assigned a new one.
  if (worker_.joinable()) worker_.join();
  running_ = true;
  startButton_->setEnabled(false);
  timeLeftLabel_->setText(kTimeLeftText);
  timeLeftLabel_->show();
  progressBar_->setValue(0);
  lastShown_ = 0;
  progress_->linesDone = 0;
  progress_->abort = false;

  LabTiffJob job;
  job.input = inputPath_.toStdString();
  job.output = outputPath_.toStdString();
  job.params = InkjetSession::Get().params();
  auto* main = qobject_cast<MainForm*>(parentWidget());
  // The preview is requested only when the parent is the main window and its ink-jet preview
  // option is on.
  job.preview = main != nullptr && main->runtime().inkjetPreview;
  job.gamutMap = InkjetSession::Get().gamutPreview();
  job.processors = static_cast<int>(ProcessorCount());
  // The worker reads its own copy of the table.
  TColorDataArray table = InkjetSession::Get().profiler().table();
  QPointer<TTifProfilerForm> self(this);
  TifProfilerProgress* progress = progress_.get();
  worker_ = std::jthread([self, job, table = std::move(table), progress] {
    const LabTiffResult result = ConvertLabTiffToCmyk(job, table, progress);
    QMetaObject::invokeMethod(
        progress, [self, result] {
          if (self) self->Finished(result);
        },
        Qt::QueuedConnection);
  });
  started_.start();
  timer_->start();
}

void TTifProfilerForm::AbortClick() {
  if (running_) progress_->abort = true;
}

void TTifProfilerForm::TimerTick() {
  const std::int64_t done = progress_->linesDone.load(std::memory_order_relaxed);
  // The value is clamped to the maximum, which is still 1 before started arrives.
  progressBar_->setValue(static_cast<int>(std::min<std::int64_t>(done, progressBar_->maximum())));
  // The label changes only when more lines are done than at the last tick. When SecondsLeft gives
  // no estimate, the old text stays.
  if (done == 0 || done == lastShown_) return;
  const std::int64_t elapsed = ElapsedSeconds(started_.elapsed());
  if (const auto left = SecondsLeft(elapsed, progressBar_->maximum(), done)) {
    timeLeftLabel_->setText(QString(kTimeLeftText) + QString::fromStdString(FormatTimeLeft(*left)));
    // repaint draws the label at once instead of waiting for the event loop.
    timeLeftLabel_->repaint();
  }
  lastShown_ = done;
}

void TTifProfilerForm::Finished(const LabTiffResult& result) {
  timer_->stop();
  running_ = false;
  startButton_->setEnabled(true);
  timeLeftLabel_->hide();
  unsetCursor();
  progressBar_->setValue(progressBar_->minimum());
  // A success shows an information box, and a failure shows its error unless the user aborted.
  // conversionEnded is emitted in every case.
  if (result.ok)
    Messages::Information(QString::fromStdString(result.message));
  else if (!result.aborted)
    Messages::Error(QString::fromStdString(result.message));
  emit conversionEnded(result.ok);
}

}  // namespace orv::ui

#include "tif_profiler_form.moc"
