/*
 * Gives each image window a tools object that wires the plastic menu's actions, keeps the current
 * mask with its overlay, and runs the classification. The mask window's two callbacks reach
 * CreateRatioMask or CreatePlasticMask2. Both pass their result to SetMask, which stores the mask,
 * creates the overlay on first use and shows it. ApplyModelClick takes its engine from a
 * process-wide classifier source set through SetClassifierSource. It runs the classification on a
 * worker thread while a nested event loop polls progress, then fills the classification window and
 * places it. The mask and view windows are held through QPointer, so a destroyed view window is
 * recreated by the next Apply Model.
 */
#include "plastic/ui/plastic_image_tools.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMenu>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "colour/resample.h"
#include "image/ui/image_form.h"
#include "image/ui/image_view.h"
#include "plastic/plastic_stats.h"
#include "plastic/ui/plastic_mask_form.h"
#include "plastic/ui/plastic_mask_overlay.h"
#include "plastic/ui/plastic_view_form.h"
#include "shell/system_config.h"
#include "shell/ui/main_form.h"
#include "sif/spectral_image.h"

namespace orv::ui {

namespace {
// A function-local static, so the source is created on first use and shared by every tools object;
// SetClassifierSource replaces it for all image windows at once.
PlasticImageTools::ClassifierSource& Source() {
  static PlasticImageTools::ClassifierSource source;
  return source;
}
// Set by the constructor and searched for by Of among the form's direct children, so both must use
// this same name.
constexpr const char* kToolsName = "plasticImageTools";

// The classification window beside its image window, below the mask window when that is there: right of the
// image window when it fits on the screen, else left of it, else against the screen's right edge.
void PlaceViewForm(QWidget& view, const QWidget& image, const QWidget* mask) {
  const QScreen* screen = image.screen();
  // Without a screen the view keeps whatever position it already has.
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect anchor = image.frameGeometry();
  const int width = view.frameGeometry().width();
  // area.right() + 1 is the exclusive right edge. Example: image frame spans x 1500 to 1899, view
  // 400 wide, area right edge 1919: 1900 + 400 > 1920, and 1500 - 400 = 1100 fits, so the view
  // goes left of the image at x 1100.
  int left = anchor.right() + 1;
  if (left + width > area.right() + 1) left = anchor.left() - width >= area.left() ? anchor.left() - width
                                                                                   : area.right() + 1 - width;
  int top = anchor.top() + 30;
  // A visible mask window pushes the view just below its bottom edge instead of 30 pixels below
  // the image's top.
  if (mask && mask->isVisible()) top = mask->frameGeometry().bottom() + 1;
  // The view's bottom is kept on screen first, then its top; a view taller than the area is
  // therefore pinned to the area's top.
  top = std::max(area.top(), std::min(top, area.bottom() + 1 - view.frameGeometry().height()));
  // The outer max keeps the left edge on screen when the right-edge fallback yields a negative x
  // for a view wider than the area.
  view.move(std::max(area.left(), left), top);
}
}  // namespace

void PlasticImageTools::SetClassifierSource(ClassifierSource source) { Source() = std::move(source); }

PlasticImageTools* PlasticImageTools::Attach(TImageForm& form, QMenu* menu) {
  // The tools object is a QObject child of the form, so Qt deletes it with the form; the caller
  // does not own the returned pointer.
  return new PlasticImageTools(form, menu);
}

PlasticImageTools* PlasticImageTools::Of(const TImageForm& form) {
  // Returns nullptr for a window that was never given tools; ApplyModelToOpenImages relies on this
  // to skip such windows.
  return form.findChild<PlasticImageTools*>(kToolsName, Qt::FindDirectChildrenOnly);
}

PlasticImageTools::PlasticImageTools(TImageForm& form, QMenu* menu) : QObject(&form), form_(form) {
  setObjectName(kToolsName);
  // Each action is found by object name and enabled. A name missing from the menu yields nullptr,
  // and that feature is then left unwired. The menu must be non-null, since it is dereferenced
  // here.
  auto action = [menu](const char* name) {
    QAction* a = menu->findChild<QAction*>(name);
    if (a) a->setEnabled(true);
    return a;
  };
  if (QAction* a = action("createMaskAction")) connect(a, &QAction::triggered, this, &PlasticImageTools::CreateMaskClick);
  viewMask_ = action("viewMaskAction");
  addBlobs_ = action("addBlobAnalysisAction");
  addCumulative_ = action("addCumulativeResultsAction");
  if (QAction* a = action("applyModelAction")) connect(a, &QAction::triggered, this, &PlasticImageTools::ApplyModelClick);
  if (viewMask_) {
    viewMask_->setCheckable(true);
    viewMask_->setChecked(false);
    connect(viewMask_, &QAction::triggered, this, &PlasticImageTools::ViewMaskClick);
  }
  if (addBlobs_) {
    addBlobs_->setCheckable(true);
    // The blob analysis check follows the system configuration's autoBlobAnalysis. The cumulative
    // check always starts on.
    addBlobs_->setChecked(form.mainForm().systemConfig().autoBlobAnalysis);
  }
  if (addCumulative_) {
    addCumulative_->setCheckable(true);
    addCumulative_->setChecked(true);
  }
}

TPlasticMaskForm* PlasticImageTools::maskForm() const { return maskForm_.data(); }
TPlasticViewForm* PlasticImageTools::viewForm() const { return viewForm_.data(); }

void PlasticImageTools::EnsureOverlay() {
  // Made with the first mask: the menus are built before the picture's control exists.
  if (overlay_ || !form_.imageControl()) return;
  // The filter sends resize events of the image control to eventFilter, so the overlay keeps
  // covering the control as it changes size.
  overlay_ = new MaskOverlay(form_.imageControl());
  form_.imageControl()->installEventFilter(this);
}

bool PlasticImageTools::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes of the image control move the overlay; every event is still passed to the base
  // class, so nothing is consumed here.
  if (watched == form_.imageControl() && event->type() == QEvent::Resize) PlaceOverlay();
  return QObject::eventFilter(watched, event);
}

void PlasticImageTools::PlaceOverlay() {
  // The overlay covers the whole control rect; its paintEvent stretches the mask picture over that
  // rect.
  if (overlay_) overlay_->setGeometry(form_.imageControl()->rect());
}

void PlasticImageTools::CreateMaskClick() {
  const SpectralImage* image = form_.image();
  // Lab images and windows without an image get no mask window.
  if (!image || image->isLab()) return;
  // The mask window is built once per tools object and reused. Its callbacks capture this, so each
  // Apply Mask click lands in CreateRatioMask or CreatePlasticMask2.
  if (!maskForm_) {
    TPlasticMaskForm::Actions actions;
    actions.ratio = [this](int a, int b, double r) { CreateRatioMask(a, b, r); };
    actions.threshold = [this](int t, double th) { CreatePlasticMask2(t, th); };
    maskForm_ = new TPlasticMaskForm(BandWavelengths(image->bandTable()), std::move(actions), &form_);
    maskForm_->adjustSize();
    const QScreen* screen = form_.screen();
    // A width of 1920 is used when the form has no screen.
    maskForm_->PlaceBeside(form_.frameGeometry(), screen ? screen->geometry().width() : 1920);
  }
  maskForm_->show();
  maskForm_->raise();
}

void PlasticImageTools::ViewMaskClick() {
  // The overlay shows only when View Mask is checked and a mask exists; before the first mask
  // there is no overlay, and the click does nothing.
  if (overlay_) overlay_->setVisible(viewMask_ && viewMask_->isChecked() && mask_.has_value());
}

bool PlasticImageTools::SetMask(PlasticMaskResult result) {
  // On failure the reason goes to lastError_, and the previous mask and overlay stay as they were.
  if (!result.mask) {
    lastError_ = QString::fromStdString(result.error);
    return false;
  }
  mask_ = std::move(result.mask);
  EnsureOverlay();
  // View Mask is checked so its state matches the overlay, which is made visible below.
  if (viewMask_) viewMask_->setChecked(true);
  if (overlay_) {
    // The mask picture is built before PlaceOverlay, so the new picture is drawn at the control's
    // current size.
    overlay_->SetMask(*mask_);
    PlaceOverlay();
    overlay_->show();
    overlay_->raise();
  }
  return true;
}

bool PlasticImageTools::CreateRatioMask(int bandA, int bandB, double ratio) {
  const SpectralImage* image = form_.image();
  // Without an image the call returns false and leaves lastError_ untouched.
  return image && SetMask(orv::CreateRatioMask(*image, bandA, bandB, ratio));
}

bool PlasticImageTools::CreatePlasticMask2(int bandT, double threshold) {
  const SpectralImage* image = form_.image();
  return image && SetMask(orv::CreatePlasticMask2(*image, bandT, threshold));
}

bool PlasticImageTools::ApplyModelClick() {
  // Cleared first, so an early return for a missing image or engine leaves an empty reason. The
  // script reports that case as "not classified".
  lastError_.clear();
  const SpectralImage* image = form_.image();
  PixelClassifier* classifier = Source() ? Source()() : nullptr;
  // The dialog's range is the image's line count, the same unit the worker's progress callback
  // reports. The minimum duration is zero and events are processed, so the dialog paints at once.
  QProgressDialog wait("Applying the model...", "Cancel", 0, image ? image->lines() : 0, &form_);
  wait.setObjectName("applyModelWait");
  wait.setWindowTitle("Apply Model");
  wait.setWindowModality(Qt::ApplicationModal);
  wait.setMinimumDuration(0);
  wait.setValue(0);
  wait.show();
  QApplication::processEvents();
  if (!image || !classifier) return false;

  // The engine is used by the worker alone until it ends; the wait window keeps the user away from it meanwhile.
  std::atomic<int> done{0};
  // These atomics are the only state both threads write: the worker writes done and finished, and
  // the UI thread writes cancel.
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  ApplyModelResult result;
  // Points into mask_, which the application-modal dialog keeps the user from replacing while the
  // worker reads it; nullptr when no mask has been made.
  const PlasticMask* mask = mask_ ? &*mask_ : nullptr;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(50);
  // Every 50 ms the timer copies the progress into the dialog and turns a Cancel press into the
  // cancel flag. Once the worker has set finished, it quits the nested loop. The lambdas capture
  // locals by reference, which is valid because both threads end before this function returns.
  connect(&poll, &QTimer::timeout, &loop, [&] {
    wait.setValue(done.load());
    if (wait.wasCanceled()) cancel = true;
    if (finished.load()) loop.quit();
  });
  std::jthread worker([&] {
    ApplyModelOptions options;
    // Returning false from the progress callback is how a cancel reaches ApplyModel; done holds
    // the number of lines reported so far.
    options.progress = [&](int lines) {
      done = lines;
      return !cancel.load();
    };
    result = ApplyModel(*image, mask, *classifier, options);
    finished = true;
  });
  poll.start();
  // The loop ends only when a timer tick sees finished, so it quits within one interval after the
  // worker's last write.
  loop.exec();
  // Joined before result is read, so the worker's writes to result are complete and visible.
  worker.join();
  wait.hide();
  // On failure the view window is neither created nor changed.
  if (!result.ok) {
    lastError_ = QString::fromStdString(result.error);
    return false;
  }

  bool placeView = false;
  // The view window deletes itself on close, which nulls the QPointer, so a closed window is
  // rebuilt here. Only a newly built window is placed; an existing one stays where it is.
  if (!viewForm_) {
    viewForm_ = new TPlasticViewForm(&form_);
    // Qt::Window makes the view a top-level window even though the form is its parent.
    viewForm_->setWindowFlag(Qt::Window);
    placeView = true;
  }
  const bool blobs = addBlobs_ && addBlobs_->isChecked();
  const bool cumulative = addCumulative_ && addCumulative_->isChecked();
  // The names are set before the statistics are run, because UpdateStats and BlobAnalysisAndUpdate
  // both read them.
  viewForm_->SetConfigNames(form_.mainForm().systemConfig().plasticNames);
  // The sample name comes from the window caption. The map, counts and class values are moved out,
  // so result is not used after this call.
  viewForm_->SetClassification(SampleNameFromCaption(form_.windowTitle().toStdString()), AreaPerPixel(image->header()),
                               std::move(result.map), std::move(result.counts), classifier->classNames(),
                               std::move(result.classValues));
  // Exactly one of the two computes the statistics; both receive the cumulative choice.
  if (blobs)
    viewForm_->BlobAnalysisAndUpdate(cumulative);
  else
    viewForm_->UpdateStats(cumulative);
  // Correct Border is offered only when blob analysis was not already run.
  viewForm_->ShowCorrectBorder(!blobs);
  if (placeView) {
    // Sized before placing, so PlaceViewForm works with the final frame size.
    viewForm_->adjustSize();
    PlaceViewForm(*viewForm_, form_, maskForm_.data());
  }
  viewForm_->show();
  viewForm_->raise();
  return true;
}

}  // namespace orv::ui
