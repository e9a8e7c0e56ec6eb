/*
 * The Pattern Zone window edits four numbers, kept in edits_ in this order: top row, left column,
 * bottom row, right column. Open fills them once from the profiling patterns and centres the
 * window the first time it opens. OkClick parses them against the loaded pattern and passes a
 * valid zone to ProfilingPatterns::ApplyZone.
 */
#include "inkjet/ui/pattern_zone_form.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "inkjet/ui/image_marking.h"
#include "shell/ui/messages.h"

namespace orv::ui {

TPatternZoneForm::TPatternZoneForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("patternZoneForm");
  setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  // Index 2*g+k puts the top-left group's row and column first, then the bottom-right group's,
  // matching the accessors in the header.
  const char* names[4] = {"topRowEdit", "leftColumnEdit", "bottomRowEdit", "rightColumnEdit"};
  for (int g = 0; g < 2; ++g) {
    auto* box = new QGroupBox(g == 0 ? "Top-Left" : "Bottom-Right", this);
    box->setObjectName(g == 0 ? "topLeftGroup" : "bottomRightGroup");
    auto* grid = new QGridLayout(box);
    for (int k = 0; k < 2; ++k) {
      auto* edit = new QLineEdit("0", box);
      edit->setObjectName(names[2 * g + k]);
      edit->setFixedWidth(60);
      grid->addWidget(new QLabel(k == 0 ? "Row:" : "Column:", box), k, 0);
      grid->addWidget(edit, k, 1);
      edits_[2 * g + k] = edit;
    }
    row->addWidget(box);
  }
  layout->addLayout(row);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("okButton");
  connect(ok, &QPushButton::clicked, this, &TPatternZoneForm::OkClick);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

void TPatternZoneForm::Open() {
  ProfilingPatterns& patterns = ProfilingPatterns::Get();
  // The fields are filled only at the first Open. opened_ is set below whether or not a pattern
  // was loaded, so a pattern loaded after the first Open never fills them.
  if (!opened_ && patterns.loaded() && patterns.working() && patterns.loaded()->NPatches > 0) {
    if (const auto zone = InitialPatternZone(*patterns.loaded(), *patterns.working())) {
      edits_[0]->setText(QString::number(zone->topRow));
      edits_[1]->setText(QString::number(zone->leftColumn));
      edits_[2]->setText(QString::number(zone->bottomRow));
      edits_[3]->setText(QString::number(zone->rightColumn));
      // The edits show the initial zone even when it does not fit; only a zone that fits is
      // applied.
      if (PatternZoneFits(*zone, *patterns.loaded())) patterns.ApplyZone(*zone);
    }
  }
  if (!opened_) {
    // The first time in the middle of the screen (the window manager would put it in a corner over the main
    // window's title); later where the user left it.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  opened_ = true;
  show();
  raise();
  activateWindow();
}

void TPatternZoneForm::OkClick() {
  ProfilingPatterns& patterns = ProfilingPatterns::Get();
  std::optional<PatternZone> zone;
  // Without a loaded pattern, zone stays empty and the out-of-range error is shown.
  if (patterns.loaded())
    zone = ParsePatternZone(edits_[0]->text().toStdString(), edits_[1]->text().toStdString(),
                            edits_[2]->text().toStdString(), edits_[3]->text().toStdString(), *patterns.loaded());
  if (!zone) {
    // On an error the function returns before close(), so the window stays open with the user's
    // text.
    Messages::Error(QString::fromUtf8(kParameterOutOfRange.data(), static_cast<qsizetype>(kParameterOutOfRange.size())));
    return;
  }
  // Squares already placed stay; the user marks again.
  patterns.ApplyZone(*zone);
  close();
}

}  // namespace orv::ui
