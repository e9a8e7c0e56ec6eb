/*
 * Region-of-interest handling for an image window. ImageRois attaches to the window's ImageControl
 * as a paint overlay and an event filter, and turns right-button drags and one-shot left clicks
 * into regions. Each finished region is evaluated into the main window's plot, its grids and its
 * colour fields. Regions live in list_, which is built from the image's geometry, and each gets a
 * floating QLabel kept in labels_ under its number. A checked crop button turns the next region
 * into a cut instead. The region manager edits regions through Remove, SetCaption and the
 * selection setters, and changed() is emitted after additions, removals and clears.
 */
#include "image/ui/image_roi.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "colour/colorimetry.h"
#include "image/crop.h"
#include "image/readout_text.h"
#include "image/roi_options.h"
#include "image/ui/graph3d_form.h"
#include "image/ui/image_form.h"
#include "image/ui/image_view.h"
#include "image/ui/roi_manager_form.h"
#include "image/white_calibration.h"
#include "shell/settings_record.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {

namespace {

// The view's explicit length is used, so the text need not end in a null character.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// The name goes through the local 8-bit encoding before it becomes a path.
std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toLocal8Bit().toStdString()); }

// The pixel columns (or lines) a region covers along one axis, also while it is dragged left or up.
std::pair<int, int> Span(int start, int extent) {
  // Example: start 5, extent 3 gives {5, 7}. Extent 0 counts as one pixel, giving {5, 5}. A drag
  // to the left, with start 5 and extent -3, gives {3, 5}.
  if (extent >= 0) return {start, start + std::max(extent, 1) - 1};
  return {start + extent + 1, start};
}

}  // namespace

// The parent is the form, so the regions are deleted with it. form.image() must already be set,
// because the list takes its geometry from it.
ImageRois::ImageRois(TImageForm& form) : QObject(&form), form_(form), list_(RoiGeometryOf(*form.image())) {
  setObjectName("imageRois");
  ImageControl* control = form_.imageControl();
  control->SetOverlay([this](QPainter& p) { Paint(p); });
  // Both filters are needed: resizes of the control move the labels, and activation of the form
  // points the manager at this image.
  control->installEventFilter(this);
  form_.installEventFilter(this);
  connect(control, &ImageControl::moved, this, &ImageRois::Move);
  connect(control, &ImageControl::released, this, &ImageRois::Release);

  // The region controls of the window come alive.
  cropButton_ = form_.findChild<QToolButton*>("cropButton");
  if (auto* clear = form_.findChild<QToolButton*>("clearRoiButton")) {
    clear->setEnabled(true);
    connect(clear, &QToolButton::clicked, this, &ImageRois::Clear);
  }
  if (cropButton_ != nullptr) cropButton_->setEnabled(true);
  if (auto* shape = form_.findChild<QGroupBox*>("roiShapeGroup")) shape->setEnabled(true);
  auto* oneShot = form_.findChild<QGroupBox*>("oneShotGroup");
  auto* size = form_.findChild<QComboBox*>("oneShotSize");
  auto* square = form_.findChild<QToolButton*>("oneShotSquareButton");
  auto* circle = form_.findChild<QToolButton*>("oneShotCircleButton");
  if (oneShot != nullptr) oneShot->setEnabled(true);
  if (size != nullptr && square != nullptr && circle != nullptr) {
    // The sizes count only while a one-shot shape is down.
    auto follow = [size, square, circle] { size->setEnabled(square->isChecked() || circle->isChecked()); };
    connect(square, &QToolButton::toggled, this, follow);
    connect(circle, &QToolButton::toggled, this, follow);
    // Runs once now, so the size box starts in the state of the buttons.
    follow();
  }
  if (auto* copy = form_.findChild<QAction*>("copyRoisAction")) {
    copy->setEnabled(true);
    connect(copy, &QAction::triggered, this, &ImageRois::CopyShortcut);
  }
  if (auto* paste = form_.findChild<QAction*>("pasteRoisAction")) {
    paste->setEnabled(true);
    connect(paste, &QAction::triggered, this, &ImageRois::PasteShortcut);
  }
}

ImageRois::~ImageRois() {
  // The manager drops its references to these regions before they go.
  if (TRoiManagerForm* manager = TRoiManagerForm::Current()) manager->ImageGone(this);
}

QLabel* ImageRois::label(int number) const {
  const auto it = labels_.find(number);
  return it == labels_.end() ? nullptr : it->second.data();
}

// --------------------------------------------------------------------------------------------------------- Mouse

bool ImageRois::Press(QPoint position, Qt::MouseButton button) {
  // Without a picture nothing is taken. While a drag runs, further presses are swallowed (true),
  // so no second region starts. A press outside the image returns false and is left to the caller.
  if (!form_.hasPicture() || drag_) return drag_.has_value();
  const std::optional<ImagePixel> pixel = PixelAt(form_.viewMapping(), position.x(), position.y());
  if (!pixel) return false;
  const RoiImageGeometry g = geometry();
  if (button == Qt::RightButton) {
    const std::uint8_t shape = form_.drawShape() == TImageForm::DrawShape::Ellipse ? kRoiEllipse : kRoiRectangle;
    drag_ = BeginRoi(g, pixel->s, pixel->l, shape);
    form_.imageControl()->update();
    return true;
  }
  if (button == Qt::LeftButton && form_.oneShotMode() != TImageForm::OneShotMode::None) {
    const bool circle = form_.oneShotMode() == TImageForm::OneShotMode::Circle;
    // The click is consumed even when OneShotRoi yields no region.
    if (std::optional<Roi> roi = OneShotRoi(g, pixel->s, pixel->l, form_.oneShotRadius(), circle)) Use(std::move(*roi));
    return true;
  }
  return false;
}

void ImageRois::Confine(QPoint position) {
  // The cursor stays over the part of the picture that can be seen.
  ImageControl* control = form_.imageControl();
  // The control can reach beyond its panel, so the visible part is the control's rectangle
  // intersected with the panel's area mapped into control coordinates.
  QRect visible = control->rect();
  if (QWidget* panel = control->parentWidget()) {
    visible &= QRect(control->mapFrom(panel, QPoint(0, 0)), panel->size());
  }
  if (visible.isEmpty() || visible.contains(position)) return;
  const QPoint held(std::clamp(position.x(), visible.left(), visible.right()),
                    std::clamp(position.y(), visible.top(), visible.bottom()));
  // Example: with the visible x range 0..399, a cursor at x = 450 is put back at x = 399.
  QCursor::setPos(control->mapToGlobal(held));
}

void ImageRois::Move(QPoint position) {
  // Moves reshape only a region that a right press started.
  if (!drag_) return;
  Confine(position);
  const ImagePixel pixel = CursorPixel(form_.viewMapping(), position.x(), position.y());
  DragRoi(*drag_, geometry(), pixel.s, pixel.l);
  form_.imageControl()->update();
}

void ImageRois::Release(QPoint position, Qt::MouseButton button) {
  // A left release during a drag leaves the drag running.
  if (!drag_ || button != Qt::RightButton) return;
  Roi roi = std::move(*drag_);
  // The drag is cleared before Use, which can show message boxes and run the event loop.
  drag_.reset();
  const ImagePixel pixel = CursorPixel(form_.viewMapping(), position.x(), position.y());
  std::optional<std::pair<int, int>> far;
  // With an automatic region configured, its right and bottom corner goes to ReleaseRoi. The
  // region is kept only when ReleaseRoi returns true.
  if (const auto& box = ProcessRoiOptions().automaticRoi) far = std::pair{box->right, box->bottom};
  if (ReleaseRoi(roi, geometry(), pixel.s, pixel.l, far)) Use(std::move(roi));
  form_.imageControl()->update();
}

// --------------------------------------------------------------------------------------------------------- Finished
// regions

void ImageRois::Use(Roi roi) {
  if (cropButton_ != nullptr && cropButton_->isChecked()) {
    // A cutting region is not evaluated, so it does not advance the counter: kept in the list it would share its
    // number with the next region (and be deleted, renamed and saved with it). It names the cut and goes.
    roi.number = list_.counter();
    Crop(roi);
    return;
  }
  // A copy: message boxes shown while it is evaluated run the event loop, and the list may change meanwhile.
  const Roi added = list_.AddEvaluated(std::move(roi));
  const int number = added.number;
  Evaluate(added);
  // Evaluation may have shown a message box; the list is looked up again.
  for (const Roi& r : list_.rois())
    if (r.number == number) ShowLabel(r);
  Changed();
  form_.imageControl()->update();
}

void ImageRois::Evaluate(const Roi& roi) {
  MainForm& main = form_.mainForm();
  // Reaches the form's private image through friendship, and non-const, because the white
  // coefficients may be swapped.
  SpectralImage& image = *form_.image_;
  const bool colour = main.settings().showColourValues;
  RoiEvaluationOptions options;
  options.edgeIncluded = ProcessRoiOptions().edgeIncluded;
  options.colour = colour;
  options.points = colour && main.settings().show3dLab;

  // A white calibration in waiting takes this region: its mean is the plain reflectance against the white reference.
  const bool calibration = main.whiteCalibrationPending();
  const TReflVisDati coefficients = image.whiteCoeff();
  // The coefficients are set to all ones only for the evaluation. They are put back right after
  // EvaluateRoi and before its result is checked, so a failed evaluation leaves them as they were.
  if (calibration && !image.isLab()) image.SetWhiteCoeff(TReflVisDati(coefficients.size(), 1.0f));
  RoiStatistics st;
  std::string why;
  const bool ok = EvaluateRoi(image, roi, options, main.colourTables(), st, &why);
  if (calibration && !image.isLab()) image.SetWhiteCoeff(coefficients);
  if (!ok) {
    Messages::Error(ToQt(why));
    return;
  }

  // A region with no pixels produces no rows, plot or signal, but its statistics still replace
  // last_.
  if (st.n > 0) {
    // Numbers are shown 1-based, so region 0 appears as 1.
    const QString name = ToQt(RoiRowName(roi.number + 1, form_.displayFileName_.toStdString(), roi,
                                         form_.mmPerPixelX(), form_.mmPerPixelY()));
    // The spectrum and reflectance rows apply only to images that are not L*a*b* and not linked to
    // a container.
    if (!image.isLab() && !containerLinked_) {
      main.PlotSpectrum(std::span<const float>(form_.wavelengths_), std::span<const float>(st.mean));
      main.FitWavelengthAxis();
      main.AddWavelengthRowIfNeeded(form_.wavelengthsForGrid_);
      main.AddReflectanceRow(name, std::span<const float>(st.mean), kReflectancePrecision, kReflectanceDecimals);
    }
    if (st.hasColour) {
      const LabTriple spread{static_cast<float>(st.stdDev[0]), static_cast<float>(st.stdDev[1]),
                             static_cast<float>(st.stdDev[2])};
      main.AddLabRow(name, LabTriple{st.colour.L, st.colour.a, st.colour.b}, spread);
      main.ShowColourSample(st.colour);
    }
    if (!image.isLab()) main.AdvancePlotSlot();
    // The L*a*b* graph of the region's pixels; it opens only with both colour options on.
    OpenLabGraph(&form_, main.settings(), form_.displayFileName_, image, roi, st, roi.number + 1);
  }
  last_ = std::move(st);
  if (last_.n > 0) emit evaluated(roi.number);

  // The calibration runs even when the region had no pixels.
  if (calibration) {
    const WhiteCalibrationResult r =
        RunWhiteCalibration(image, roi, options.edgeIncluded, main.programFolder() / std::string(kRefCoeffFileName),
                            main.programFolder() / std::string(kWhiteCoeffFileName));
    if (!r.error.empty()) {
      // The image keeps its coefficients; the calibration still waits for a region (Ctrl+Del cancels it).
      Messages::Error(ToQt(r.error));
      return;
    }
    // The pending state is cleared only after a successful calibration.
    main.SetWhiteCalibrationPending(false);
    main.SetStatusText(QString());
  }
}

void ImageRois::Crop(const Roi& roi) {
  const SpectralImage& image = *form_.image();
  // Whatever happens, the button comes up: the next region is an ordinary one.
  struct Raise {
    QToolButton* button;
    ~Raise() {
      if (button != nullptr) button->setChecked(false);
    }
  } raise{cropButton_};
  if (image.isLab()) {
    Messages::Information(ToQt(kCropLabRefused));
    return;
  }
  // An image on disk is cut straight into a chosen file, and no new window opens.
  if (image.onDisk()) {
    FileDialogRequest request;
    request.caption = ToQt(kSaveCroppedTitle);
    request.filters = {"Spectral Image (*sif)"};
    const FileDialogResult chosen = FileDialogs::SaveFile(request);
    if (!chosen.accepted()) return;
    // Only the first chosen file is used.
    const CropResult r = WriteCroppedImage(image, roi, LocalPath(chosen.files.front()));
    if (!r.error.empty()) Messages::Error(ToQt(r.error));
    return;
  }
  std::string why;
  std::unique_ptr<SpectralImage> cut = CropInMemory(image, roi, &why);
  if (!cut) {
    Messages::Error(ToQt(why));
    return;
  }
  // The window's display name is preferred, with the header's name used when it is empty.
  const std::string source =
      form_.displayFileName_.isEmpty() ? image.header().name() : form_.displayFileName_.toStdString();
  auto* window = new TImageForm(form_.mainForm(), form_.rgbOnDisk());
  // Fill closes the window when no picture results, so the QPointer tells whether it still exists
  // before it is touched.
  QPointer<TImageForm> alive(window);
  if (!window->Fill(std::move(cut), QString()) || alive.isNull()) return;
  window->setWindowTitle(ToQt(CropWindowTitle(roi, source)));
  // The new window counts as unsaved.
  window->SetSaved(false);
}

void ImageRois::ApplyAutomaticOptions() {
  const RoiOptions& options = ProcessRoiOptions();
  if (const auto& box = options.automaticRoi) {
    // An automatic region out of bounds shows an error, but the automatic set below is still
    // added.
    std::optional<Roi> roi = AutomaticRoi(geometry(), box->left, box->top, box->right, box->bottom);
    if (!roi) {
      Messages::Error(ToQt(kAutoRoiOutOfBounds));
    } else {
      Use(std::move(*roi));
    }
  }
  if (!options.automaticRoiSet.empty()) AddSet(options.automaticRoiSet);
}

// --------------------------------------------------------------------------------------------------------- Sets and
// the clipboard

std::size_t ImageRois::AddSet(const std::string& text) {
  // A parse error stops everything before any region is added, and 0 is returned.
  const RoiSetParse parsed = ParseRoiSet(text);
  if (!parsed.error.empty()) {
    Messages::Error(ToQt(parsed.error), ToQt(kRoiFileErrorCaption));
    return 0;
  }
  const std::size_t before = list_.rois().size();
  const std::size_t added = AddRoiSet(list_, parsed.entries);
  // The new regions are copied out first, because Evaluate can show message boxes while the list
  // changes.
  std::vector<Roi> fresh(list_.rois().begin() + static_cast<std::ptrdiff_t>(before), list_.rois().end());
  for (const Roi& roi : fresh) {
    Evaluate(roi);
    ShowLabel(roi);
  }
  if (added > 0) Changed();
  form_.imageControl()->update();
  return added;
}

std::string ImageRois::ClipboardText(const std::vector<int>& numbers) const {
  std::vector<const Roi*> rois;
  for (const Roi& r : list_.rois())
    if (std::find(numbers.begin(), numbers.end(), r.number) != numbers.end()) rois.push_back(&r);
  return RoiSetText(rois, false);
}

void ImageRois::CopyShortcut() {
  QClipboard* clipboard = QApplication::clipboard();
  // An empty list empties the clipboard.
  if (list_.rois().empty()) {
    clipboard->clear();
    return;
  }
  std::vector<int> numbers;
  const TRoiManagerForm* manager = TRoiManagerForm::Current();
  // Without a visible manager, numbers stays empty and no region is picked.
  if (manager != nullptr && manager->isVisible()) {
    for (const Roi& r : list_.rois()) numbers.push_back(r.number);
  }
  clipboard->setText(ToQt(ClipboardText(numbers)));
}

void ImageRois::PasteShortcut() {
  const std::string text = QApplication::clipboard()->text().toStdString();
  // Only text recognized as a region set is pasted.
  if (IsRoiClipboardText(text)) AddSet(text);
}

// --------------------------------------------------------------------------------------------------------- Manager
// edits

void ImageRois::Remove(const std::vector<int>& numbers) {
  list_.Remove(numbers);
  // Numbers with no label are passed over, and each label's entry is dropped from the map.
  for (int n : numbers) {
    if (QLabel* l = label(n)) l->deleteLater();
    labels_.erase(n);
  }
  Changed();
  form_.imageControl()->update();
}

void ImageRois::SetCaption(int number, const QString& caption) {
  // Emits no changed(). The label keeps the 1-based "number caption" form used by ShowLabel.
  for (Roi& r : list_.rois()) {
    if (r.number != number) continue;
    r.caption = caption.toStdString();
    if (QLabel* l = label(number)) {
      l->setText(QString::number(number + 1) + " " + caption);
      l->adjustSize();
    }
  }
}

void ImageRois::SetRegionVisible(int number, bool visible) {
  for (Roi& r : list_.rois()) {
    if (r.number != number) continue;
    r.visible = visible;
    if (QLabel* l = label(number)) l->setVisible(visible);
  }
  form_.imageControl()->update();
}

void ImageRois::SetSelected(int number, bool selected) {
  // Selection changes neither repaint nor emit changed().
  for (Roi& r : list_.rois())
    if (r.number == number) r.selected = selected;
}

void ImageRois::SetAllSelected(bool selected) {
  for (Roi& r : list_.rois()) r.selected = selected;
}

void ImageRois::Clear() {
  list_.Clear();
  for (auto& [n, l] : labels_)
    if (!l.isNull()) l->deleteLater();
  labels_.clear();
  Changed();
  // The form's bitmap is rebuilt as well as the control repainted.
  form_.RefreshOverlays();
  form_.imageControl()->update();
}

void ImageRois::Detach() {
  list_.Clear();
  // The labels leave the map without being deleted, and stay children of the control. No changed()
  // is emitted.
  labels_.clear();
  if (TRoiManagerForm* manager = TRoiManagerForm::Current()) manager->ImageGone(this);
}

void ImageRois::Changed() { emit changed(); }

// --------------------------------------------------------------------------------------------------------- Drawing

QRectF ImageRois::ScreenRect(const Roi& roi) const {
  const ViewMapping m = form_.viewMapping();
  const auto [x0, x1] = Span(roi.left, roi.width);
  const auto [y0, y1] = Span(roi.top, roi.height);
  // The pixel span is divided by the zoom. With zoomX 2, pixels 10 to 19 span x 5 to 10, since (19
  // + 1) / 2 = 10.
  return QRectF(QPointF(x0 / m.zoomX, y0 / m.zoomY), QPointF((x1 + 1) / m.zoomX, (y1 + 1) / m.zoomY));
}

void ImageRois::Paint(QPainter& p) const {
  p.save();
  // A dotted line that inverts what lies under it, so it shows on any picture.
  p.setCompositionMode(QPainter::CompositionMode_Difference);
  QPen pen(Qt::white, 1, Qt::DotLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto outline = [&](const Roi& r) {
    // The box shrinks by one pixel so the one-pixel pen stays inside the region.
    const QRectF box = ScreenRect(r).adjusted(0, 0, -1, -1);
    if (IsEllipseShape(r.shape)) {
      p.drawEllipse(box);
    } else {
      p.drawRect(box);
    }
  };
  for (const Roi& r : list_.rois())
    if (r.visible) outline(r);
  // The region being dragged is drawn although it is not yet in the list.
  if (drag_) outline(*drag_);
  p.restore();
}

void ImageRois::ShowLabel(const Roi& roi) {
  // operator[] creates an empty entry for a number seen for the first time.
  QPointer<QLabel>& l = labels_[roi.number];
  if (l.isNull()) {
    l = new QLabel(form_.imageControl());
    l->setObjectName(QString("roiLabel%1").arg(roi.number + 1));
    // The label lets mouse events through to the control beneath it.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAutoFillBackground(false);
    QFont font(kLabelFont);
    font.setPointSize(kLabelPointSize);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(palette);
  }
  l->setText(QString::number(roi.number + 1) + " " + ToQt(roi.caption));
  l->adjustSize();
  l->setVisible(roi.visible);
  // All labels are placed again, not only this one.
  PlaceLabels();
}

void ImageRois::PlaceLabels() {
  for (const Roi& r : list_.rois()) {
    QLabel* l = label(r.number);
    if (l == nullptr) continue;
    const QRectF box = ScreenRect(r);
    // Each label sits just past the lower-right corner of its region.
    l->move(static_cast<int>(box.right()) + kLabelOffset, static_cast<int>(box.bottom()) + kLabelOffset);
  }
}

bool ImageRois::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_.imageControl() && event->type() == QEvent::Resize) {
    PlaceLabels();
  } else if (watched == &form_ && event->type() == QEvent::ActivationChange && form_.isActiveWindow()) {
    if (TRoiManagerForm* manager = TRoiManagerForm::Current()) manager->ShowImage(&form_);
  }
  // Always false, so the window and the control still get every event.
  return false;
}

}  // namespace orv::ui
