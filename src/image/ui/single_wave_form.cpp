/*
 * A dialog for choosing wavelengths. The constructor copies the image's band table into bands_ and
 * makes one checkable row per band, so a row index is a band index. Show Color and Show Gray go
 * through Choose, which copies the checks into bands_ before closing with kColour or kGrey; Close
 * ends with kClosed and stores nothing. SaveBitmapsClick writes the checked bands one by one,
 * advancing the progress bar.
 */
#include "image/ui/single_wave_form.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "common/number_format.h"
#include "image/single_band.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {

namespace {

// Built from pointer and length, so the view need not end with a null character.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QPushButton* Button(QWidget* parent, const char* text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // No button becomes the dialog's default on focus, so Enter presses none of them.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TSingleWaveForm::TSingleWaveForm(QWidget* owner, const SpectralImage& image)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), image_(image), bands_(image.bandTable()) {
  setObjectName("singleWaveForm");
  setWindowTitle(kTitle);
  auto* layout = new QHBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("wavelengthList");
  for (const BandRecord& band : bands_) {
    auto* item = new QListWidgetItem(ToQt(FormatFixed(band.wavelength, 4, 2)), list_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // Each row starts checked as its band's `selected` flag was in the copied table.
    item->setCheckState(band.selected ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list_, 1);
  auto* column = new QVBoxLayout;
  QPushButton* colour = Button(this, "&Show Color", "showColorButton");
  QPushButton* grey = Button(this, "&Show Gray", "showGrayButton");
  QPushButton* all = Button(this, "Select all", "selectAllButton");
  QPushButton* none = Button(this, "Select none", "selectNoneButton");
  QPushButton* close = Button(this, "&Close", "closeButton");
  QPushButton* bitmaps = Button(this, "Save Bitmaps", "saveBitmapsButton");
  bitmaps->setEnabled(false);  // built, not offered in this edition
  connect(colour, &QPushButton::clicked, this, &TSingleWaveForm::ShowColourClick);
  connect(grey, &QPushButton::clicked, this, &TSingleWaveForm::ShowGreyClick);
  connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
  // Close skips StoreChecks, so bands_ keeps the checks stored by the last Show or Save.
  connect(close, &QPushButton::clicked, this, [this] { done(kClosed); });
  connect(bitmaps, &QPushButton::clicked, this, &TSingleWaveForm::SaveBitmapsClick);
  for (QPushButton* b : {colour, grey, all, none, close, bitmaps}) column->addWidget(b);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("saveBitmapsProgress");
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  column->addWidget(progress_);
  column->addStretch();
  layout->addLayout(column);
  resize(300, 360);
}

std::vector<int> TSingleWaveForm::CheckedBands() const {
  std::vector<int> bands;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked) bands.push_back(i);
  return bands;
}

void TSingleWaveForm::SetChecked(int band, bool checked) {
  // Out-of-range band numbers are ignored.
  if (band >= 0 && band < list_->count()) list_->item(band)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TSingleWaveForm::SelectAll(bool checked) {
  for (int i = 0; i < list_->count(); ++i) SetChecked(i, checked);
}

void TSingleWaveForm::StoreChecks() {
  // Bounded by both counts, so a list and table of different lengths never index past either one.
  for (int i = 0; i < list_->count() && i < static_cast<int>(bands_.size()); ++i)
    bands_[static_cast<std::size_t>(i)].selected = list_->item(i)->checkState() == Qt::Checked;
}

void TSingleWaveForm::Choose(Result result) {
  StoreChecks();
  done(result);
}

void TSingleWaveForm::SaveBitmapsClick() {
  FileDialogRequest request;
  request.filters = {kBitmapFilter};
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  // bands_ is updated before writing, as Choose does, even though the dialog stays open.
  StoreChecks();
  const std::filesystem::path name(chosen.files.front().toLocal8Bit().toStdString());
  const std::vector<int> bands = CheckedBands();
  // At least 1, so an empty selection never gives a 0..0 range, which QProgressBar shows as a busy
  // indicator.
  progress_->setRange(0, std::max<int>(1, static_cast<int>(bands.size())));
  progress_->setValue(0);
  // SaveBandBitmaps uses this to ask yes/no questions as warning boxes.
  auto ask = [](const std::string& question) { return Messages::AskYesNo(ToQt(question), MessageKind::Warning); };
  for (int band : bands) {
    // One band at a time, so the bar follows the files.
    const BandBitmapsResult r = SaveBandBitmaps(image_, name, {band}, ask);
    // The first error stops the remaining bands; the bar stays at the number already written.
    if (!r.error.empty()) {
      Messages::Error(ToQt(r.error));
      break;
    }
    progress_->setValue(progress_->value() + 1);
  }
  // A local event loop keeps the finished bar visible for 200 ms while events are still handled,
  // then clears it; e.g. 3 bands give range 0..3, value 3, then 0.
  QEventLoop pause;
  QTimer::singleShot(200, &pause, &QEventLoop::quit);
  pause.exec();
  progress_->setValue(0);
}

}  // namespace orv::ui
