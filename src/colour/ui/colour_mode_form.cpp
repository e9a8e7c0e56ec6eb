/*
 * Builds the colour-reconstruction dialog: two radio buttons for the mode and three band lists
 * filled with the wavelengths of the band table, preselected from InitialBandChoice. The
 * constructor lays out the widgets, wires "Ok" and "Cancel" and, when there is an owner, places
 * the dialog relative to it. "Ok" reads the mode and list indices through modeIndex and
 * selectedBands, closes the dialog and then emits chosen with those values. Because the dialog
 * deletes itself on close, a caller must not keep its pointer once it has closed.
 */
#include "colour/ui/colour_mode_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "image/readout_text.h"
#include "shell/ui/window_placement.h"

namespace orv::ui {

namespace {

// An out-of-range stored index is clamped into the list: with 5 items, 7 selects index 4 and -1
// selects 0. An empty list gets no selection, so its currentIndex stays -1.
QComboBox* BandList(QWidget* parent, const char* name, const std::vector<std::string>& items, int selected) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (const std::string& item : items) list->addItem(QString::fromStdString(item));
  if (!items.empty()) list->setCurrentIndex(std::clamp(selected, 0, static_cast<int>(items.size()) - 1));
  return list;
}

}  // namespace

TColourModeForm::TColourModeForm(QWidget* owner, std::int16_t colourMode, const BandChoice& stored,
                                 bool plasticAnalysis, const TPixelForReflect& bandTable)
    : QDialog(owner) {
  setObjectName("colourModeForm");
  setWindowTitle(kTitle);
  setModal(false);
  // Both "Cancel" (close) and "Ok" (which also calls close) end with the dialog freed.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* modeGroup = new QGroupBox(kModeGroup, this);
  modeGroup->setObjectName("modeGroup");
  lab_ = new QRadioButton(kLabItem, modeGroup);
  lab_->setObjectName("modeLab");
  wavelength_ = new QRadioButton(kWavelengthItem, modeGroup);
  wavelength_->setObjectName("modeWavelength");
  auto* modeLayout = new QVBoxLayout(modeGroup);
  modeLayout->addWidget(lab_);
  modeLayout->addWidget(wavelength_);
  (ColourModeFromStored(colourMode) == ColourMode::kWavelengthRgb ? wavelength_ : lab_)->setChecked(true);

  // The initial choice is computed before the lists exist, and each list clamps its own index.
  const BandChoice initial = InitialBandChoice(colourMode, stored, plasticAnalysis, bandTable);
  const std::vector<std::string> items = BandWavelengthItems(bandTable);
  auto* assignment = new QGroupBox(kAssignmentGroup, this);
  assignment->setObjectName("assignmentGroup");
  auto* grid = new QGridLayout(assignment);
  blue_ = BandList(assignment, "blueBand", items, initial.blue);
  green_ = BandList(assignment, "greenBand", items, initial.green);
  red_ = BandList(assignment, "redBand", items, initial.red);
  // Pairing each label with its list lets one loop build the three grid rows: the label in column
  // 0 (its buddy is the list, so the label's shortcut focuses that list), the list in column 1 and
  // the unit in column 2.
  const struct {
    const char* label;
    QComboBox* list;
  } rows[] = {{kBlueLabel, blue_}, {kGreenLabel, green_}, {kRedLabel, red_}};
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(r.label, assignment);
    label->setBuddy(r.list);
    grid->addWidget(label, row, 0);
    grid->addWidget(r.list, row, 1);
    grid->addWidget(new QLabel(kUnitLabel, assignment), row, 2);
    ++row;
  }

  auto* ok = new QPushButton(kOkText, this);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton(kCancelText, this);
  cancel->setObjectName("cancelButton");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  groups->addWidget(modeGroup);
  groups->addWidget(assignment);
  layout->addLayout(groups);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &TColourModeForm::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);

  // Without an owner, no placement is done and the window system decides where the dialog opens.
  if (owner != nullptr) PlaceFromOwnerFrame(*this, *owner, QPoint(kOffset, kOffset));
}

// The constructor checks exactly one of the two buttons, so the result is always 0 or 1.
int TColourModeForm::modeIndex() const { return wavelength_->isChecked() ? 1 : 0; }

BandChoice TColourModeForm::selectedBands() const {
  // max(0, …) turns the -1 of an empty list into 0, so the indices handed on are never negative.
  return {std::max(0, blue_->currentIndex()), std::max(0, green_->currentIndex()), std::max(0, red_->currentIndex())};
}

void TColourModeForm::OkClick() {
  const auto mode = static_cast<std::int16_t>(modeIndex());
  const BandChoice bands = selectedBands();
  // The values are read into locals before close(), so the emit does not depend on the widgets
  // afterwards.
  close();
  emit chosen(mode, bands);
}

}  // namespace orv::ui
