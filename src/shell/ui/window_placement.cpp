#include "shell/ui/window_placement.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace orv::ui {
namespace {

// How long after showing a window its frame is waited for; without a window manager there is none.
constexpr int kFrameWaitMs = 2000;

// Watches a shown window until the window manager has framed it, then moves its frame to the place wanted.
class FramePlacer : public QObject {
 public:
  FramePlacer(QWidget& window, QPoint framePlace) : QObject(&window), window_(window), place_(framePlace) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || done_) return false;
    switch (event->type()) {
      case QEvent::Show:
        // Give up when no frame comes: then the frame is the window itself and the first place was right.
        QTimer::singleShot(kFrameWaitMs, this, [this] { Finish(); });
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Paint:
      case QEvent::WindowActivate:
        if (window_.isVisible() && window_.frameGeometry() != window_.geometry()) {
          if (window_.frameGeometry().topLeft() != place_) window_.move(place_);
          Finish();
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Finish() {
    if (done_) return;
    done_ = true;
    window_.removeEventFilter(this);
    deleteLater();
  }

  QWidget& window_;
  QPoint place_;
  bool done_ = false;
};

}  // namespace

void PlaceFromOwnerFrame(QWidget& window, const QWidget& owner, QPoint offset) {
  const QRect ownerFrame = owner.frameGeometry();
  const QPoint framePlace = ownerFrame.topLeft() + offset;
  // Until it is shown the window has no frame: put its inside where it would be with a frame like the owner's.
  const QPoint ownerInside = qEnvironmentVariableIsSet("XP_NOGUESS") ? QPoint(0, 0) : owner.geometry().topLeft() - ownerFrame.topLeft();
  window.adjustSize();
  window.setGeometry(QRect(framePlace + ownerInside, window.size()));
  new FramePlacer(window, framePlace);
}

}  // namespace orv::ui
