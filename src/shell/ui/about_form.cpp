/*
 * Builds the About dialog and the version string. VersionText joins the four build-time version
 * numbers with dots, adds " beta" for a pre-release build and appends the product version in
 * parentheses. AboutForm puts the application icon beside a column that holds the title, the
 * version line and a description, with a single OK button below.
 */
#include "shell/ui/about_form.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/ui/app_icons.h"
#include "shell_version.h"

namespace orv::ui {

QString VersionText() {
  QString text = QString::asprintf("%d.%d.%d.%d", ORVALEN_VERSION_MAJOR, ORVALEN_VERSION_MINOR, ORVALEN_VERSION_PATCH,
                                   ORVALEN_VERSION_TWEAK);
  if (ORVALEN_PRERELEASE) text += " beta";
  text += QString(" (%1)").arg(ORVALEN_PRODUCT_VERSION);
  return text;
}

// The About window is opened from the main window but must not open under the image windows, which stay on top.
AboutForm::AboutForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("aboutForm");
  setWindowTitle(kCaption);
  setWindowIcon(ApplicationIcon());

  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(96, 96));
  icon->setAlignment(Qt::AlignTop);

  auto* title = new QLabel("Orvalen Viewer", this);
  QFont big = title->font();
  // The title's point size is 1.8 times the label's default.
  big.setPointSizeF(big.pointSizeF() * 1.8);
  big.setBold(true);
  title->setFont(big);

  auto* version = new QLabel("Version " + VersionText(), this);
  version->setObjectName("aboutVersion");
  // The version line can be selected with the mouse, so the user can copy it.
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* description = new QLabel(
      "Workstation of the line-scanning hyperspectral imager.\n"
      "Spectral images, reflectance spectra, CIE L*a*b* and CIE 1931 colour values.",
      this);
  description->setWordWrap(true);

  auto* text = new QVBoxLayout();
  text->addWidget(title);
  text->addWidget(version);
  text->addSpacing(8);
  text->addWidget(description);
  text->addStretch(1);

  auto* body = new QHBoxLayout();
  body->addWidget(icon);
  body->addSpacing(12);
  body->addLayout(text, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // The OK button accepts the dialog, which closes it.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 12);
  layout->addLayout(body);
  layout->addWidget(buttons);
  // The size is the layout's preferred size, grown to at least 460×200, and it is fixed so the
  // user cannot resize the window.
  setFixedSize(sizeHint().expandedTo(QSize(460, 200)));
}

}  // namespace orv::ui
