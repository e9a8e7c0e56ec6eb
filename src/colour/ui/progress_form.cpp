#include "colour/ui/progress_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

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
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setMinimumWidth(280);
  cancel_ = new QPushButton(kCancelText, this);
  cancel_->setObjectName("progressCancel");
  layout->addWidget(caption_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  connect(cancel_, &QPushButton::clicked, this, &TProgressForm::CancelClick);
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TProgressForm::SetCaption(const QString& caption) {
  caption_->setText(caption);
  setWindowTitle(caption);
}

QString TProgressForm::caption() const { return caption_->text(); }

void TProgressForm::SetMaximumIfUnset(int maximum) {
  if (bar_->maximum() == 1 && maximum > 0) bar_->setMaximum(maximum);
}

void TProgressForm::Position(int line) {
  const int next = line + 1;
  if (next > bar_->value()) bar_->setValue(std::min(next, bar_->maximum()));
}

int TProgressForm::position() const { return bar_->value(); }
int TProgressForm::maximum() const { return bar_->maximum(); }

void TProgressForm::CancelClick() {
  if (cancelRequested_) return;
  cancelRequested_ = true;
  cancel_->setEnabled(false);
  emit cancelled();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  // Closing the window while the work runs means the same as "Cancel"; the owner closes it for good.
  CancelClick();
  event->ignore();
}

}  // namespace orv::ui
