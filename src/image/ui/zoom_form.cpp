/*
 * Shows a magnified piece of the screen around a global position in a small stay-on-top tool
 * window, whose slider picks the step. Track asks ComputeMagnifier for the source rectangle and
 * the cross, grabs that rectangle from the screen under the point, stretches it over the picture,
 * draws the red cross and keeps the result as picture_. The last form built is remembered, so the
 * main window's factory hands it back instead of building another.
 */
#include "image/ui/zoom_form.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSlider>

#include "image/view_geometry.h"
#include "shell/ui/main_form.h"

namespace orv::ui {

namespace {
// A QPointer turns null once the form it points to is destroyed, so Current then yields null and
// the factory builds a new form.
QPointer<TZoomForm> g_current;
}  // namespace

TZoomForm::TZoomForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("zoomForm");
  setWindowTitle(kTitle);
  view_ = new QLabel(this);
  view_->setObjectName("zoomPicture");
  view_->setFixedSize(kPictureWidth, kPictureHeight);
  view_->setStyleSheet("background: black");
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName("zoomSlider");
  slider_->setRange(kMagnifierMinStep, kMagnifierMaxStep);
  slider_->setPageStep(1);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setValue(kInitialStep);
  auto* layout = new QGridLayout(this);
  layout->addWidget(view_, 0, 0, 1, 4);
  layout->addWidget(slider_, 1, 0, 1, 4);
  // One label for each slider step, 1 to 4, set in the row under the slider; step s magnifies 2^s
  // times.
  const char* labels[] = {"x2", "x4", "x8", "x16"};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(labels[i], this);
    label->setAlignment(i == 0 ? Qt::AlignLeft : (i == 3 ? Qt::AlignRight : Qt::AlignHCenter));
    layout->addWidget(label, 2, i);
  }
  g_current = this;
}

TZoomForm::~TZoomForm() = default;

TZoomForm* TZoomForm::Current() { return g_current.data(); }

int TZoomForm::step() const { return slider_->value(); }
void TZoomForm::SetStep(int step) { slider_->setValue(step); }

void TZoomForm::Track(QPoint globalPosition) {
  QScreen* screen = QGuiApplication::screenAt(globalPosition);
  // screenAt gives null for a point that lies on no screen, so the primary screen stands in; with
  // no screen at all, the last picture is kept.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  // At step 2 the source is 60 x 50 screen pixels centred on the cursor, stretched 4 times over
  // the 240 x 200 picture.
  const MagnifierView v =
      ComputeMagnifier(globalPosition.x(), globalPosition.y(), {area.left(), area.top(), area.width(), area.height()},
                       kPictureWidth, kPictureHeight, step());
  // grabWindow takes coordinates relative to the screen.
  const QPixmap source =
      screen->grabWindow(0, v.source.left - area.left(), v.source.top - area.top(), v.source.width, v.source.height);
  // The picture is rebuilt black on every call, so a failed grab still shows the cross on black.
  picture_ = QImage(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  picture_.fill(Qt::black);
  QPainter p(&picture_);
  if (!source.isNull()) p.drawPixmap(picture_.rect(), source);
  p.setPen(Qt::red);
  p.drawLine(v.crossX - v.armX, v.crossY, v.crossX + v.armX, v.crossY);
  p.drawLine(v.crossX, v.crossY - v.armY, v.crossX, v.crossY + v.armY);
  p.end();
  view_->setPixmap(QPixmap::fromImage(picture_));
}

void RegisterImageToolWindows(MainForm& form) {
  form.SetToolWindowFactory(ToolWindow::ZoomImage, [](MainForm& main) -> QWidget* {
    // One magnifier at a time: a second request brings the open one forward.
    if (TZoomForm* open = TZoomForm::Current()) return open;
    return new TZoomForm(&main);
  });
}

}  // namespace orv::ui
