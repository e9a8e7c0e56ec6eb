/*
 * Builds the mask window's ratio and threshold pages and turns an Apply Mask click into a call of
 * the matching Actions callback with band indices. The lists and fields start from the global
 * plastic mask settings: each list is set to the band nearest the stored wavelength, and the tab
 * of the stored mode is shown. On a click the typed texts are parsed, each wavelength is snapped
 * to its nearest band, and the list moves to that band. The callback receives the band index
 * rather than the typed number.
 */
#include "plastic/ui/plastic_mask_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/number_format.h"
#include "plastic/plastic_mask.h"

namespace orv::ui {

namespace {
QComboBox* MakeList(QWidget* parent, const char* name, const std::vector<std::string>& texts) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  // The lists are editable, so currentText can be any typed text, not only a band text; the click
  // handlers parse it.
  list->setEditable(true);
  for (const auto& t : texts) list->addItem(QString::fromStdString(t));
  return list;
}

// Returns nullopt for text that does not read as a number; every caller treats that as a reason to
// do nothing.
std::optional<double> Parse(const QString& text) { return ParseFloat(text.toStdString()); }
}  // namespace

TPlasticMaskForm::TPlasticMaskForm(std::vector<float> wavelengths, Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      wavelengths_(std::move(wavelengths)),
      actions_(std::move(actions)) {
  setObjectName("plasticMaskForm");
  setWindowTitle(kTitle);
  const std::vector<std::string> texts = BandListTexts(wavelengths_);
  const PlasticMaskSettings& settings = GlobalPlasticMaskSettings();
  pages_ = new QTabWidget(this);
  pages_->setObjectName("maskPages");

  auto* ratioPage = new QWidget(pages_);
  listA_ = MakeList(ratioPage, "wavelengthAList", texts);
  listB_ = MakeList(ratioPage, "wavelengthBList", texts);
  // The "1.0" here and the "0.05" on the threshold page are replaced below by the stored settings.
  ratio_ = new QLineEdit("1.0", ratioPage);
  ratio_->setObjectName("ratioField");
  auto* applyRatio = new QPushButton("Apply Mask", ratioPage);
  applyRatio->setObjectName("applyRatioMaskButton");
  auto* r = new QGridLayout(ratioPage);
  r->addWidget(new QLabel("Wavelenght  a", ratioPage), 0, 0);
  r->addWidget(listA_, 0, 1);
  r->addWidget(new QLabel("Wavelength  b", ratioPage), 1, 0);
  r->addWidget(listB_, 1, 1);
  r->addWidget(new QLabel("Pixel is masked if a/b >", ratioPage), 2, 0);
  r->addWidget(ratio_, 2, 1);
  r->addWidget(applyRatio, 3, 1);
  pages_->addTab(ratioPage, "Ratio mode");

  auto* thresholdPage = new QWidget(pages_);
  listT_ = MakeList(thresholdPage, "wavelengthTList", texts);
  threshold_ = new QLineEdit("0.05", thresholdPage);
  threshold_->setObjectName("thresholdField");
  auto* applyThreshold = new QPushButton("Apply Mask", thresholdPage);
  // The unattended Apply Model finds this button by its object name and clicks it, so the name
  // must stay as it is.
  applyThreshold->setObjectName("applyThresholdMaskButton");
  auto* t = new QGridLayout(thresholdPage);
  t->addWidget(new QLabel("Wavelenght ", thresholdPage), 0, 0);
  t->addWidget(listT_, 0, 1);
  t->addWidget(new QLabel("Pixel is masked if wl <", thresholdPage), 1, 0);
  t->addWidget(threshold_, 1, 1);
  t->addWidget(applyThreshold, 2, 1);
  pages_->addTab(thresholdPage, "Threshold mode");

  auto* layout = new QGridLayout(this);
  layout->addWidget(pages_, 0, 0);

  // Each list starts on the band nearest the stored wavelength, not on a stored band index.
  listA_->setCurrentIndex(NearestBand(wavelengths_, settings.wavelengthA));
  listB_->setCurrentIndex(NearestBand(wavelengths_, settings.wavelengthB));
  listT_->setCurrentIndex(NearestBand(wavelengths_, settings.thresholdWavelength));
  // Page 0 is the ratio page and page 1 the threshold page, following the order the tabs were
  // added.
  pages_->setCurrentIndex(settings.mode() == PlasticMaskMode::kRatio ? 0 : 1);
  ratio_->setText(QString::fromStdString(MaskLimitText(settings.ratio)));
  threshold_->setText(QString::fromStdString(MaskLimitText(settings.threshold)));

  connect(applyRatio, &QPushButton::clicked, this, &TPlasticMaskForm::ApplyRatioClick);
  connect(applyThreshold, &QPushButton::clicked, this, &TPlasticMaskForm::ApplyThresholdClick);
}

void TPlasticMaskForm::PlaceBeside(const QRect& w, int screenWidth) {
  const int width = frameGeometry().width();
  // Measured against screenWidth from x zero. Example: image at left 1500, width 400, window 300
  // wide, screen 1920: 1900 + 300 > 1920, so the window tries 1500 - 300 = 1200, which fits. With
  // an image at left 100 and width 1800, 100 - 300 < 0, so the window goes to x 130.
  int left = w.left() + w.width();
  if (left + width > screenWidth) {
    left = w.left() - width;
    if (left < 0) left = w.left() + 30;
  }
  move(left, w.top() + 30);
}

int TPlasticMaskForm::Snap(QComboBox* list, double typed) const {
  // The list's selection changes only when the band is within its entries; the band index is
  // returned either way and goes to the callback.
  const int band = NearestBand(wavelengths_, typed);
  if (band < list->count()) list->setCurrentIndex(band);
  return band;
}

void TPlasticMaskForm::ApplyRatioClick() {
  const auto ratio = Parse(ratio_->text());
  const auto a = Parse(listA_->currentText());
  const auto b = Parse(listB_->currentText());
  // All three lists must read as numbers, the threshold page's too.
  if (!ratio || !a || !b || !Parse(listT_->currentText()) || wavelengths_.empty()) return;
  // Snapping happens only once every check has passed, so a rejected click leaves the lists
  // showing what was typed.
  const int bandA = Snap(listA_, *a);
  const int bandB = Snap(listB_, *b);
  // An unset callback makes the click do nothing beyond snapping the lists.
  if (actions_.ratio) actions_.ratio(bandA, bandB, *ratio);
}

void TPlasticMaskForm::ApplyThresholdClick() {
  const auto threshold = Parse(threshold_->text());
  const auto w = Parse(listT_->currentText());
  // The empty-wavelength check keeps NearestBand from being asked about an empty list.
  if (!threshold || !w || wavelengths_.empty()) return;
  const int bandT = Snap(listT_, *w);
  if (actions_.threshold) actions_.threshold(bandT, *threshold);
}

}  // namespace orv::ui
