// Regions of interest in the image window, driven with the mouse and the buttons: the drag rule with the cursor held
// to the picture, the rows the main window receives, one-shot regions, the automatic options, the Roi Manager and
// the clipboard, cropping, and white calibration.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app_test_support.h"
#include "colour/colorimetry.h"
#include "common/number_format.h"
#include "image/roi_options.h"
#include "image/roi_set_file.h"
#include "image/roi_statistics.h"
#include "image_mouse.h"
#include "image/ui/graph3d_form.h"
#include "image/ui/image_roi.h"
#include "image/ui/image_view.h"
#include "image/ui/roi_manager_form.h"
#include "image/white_calibration.h"
#include "image_test_files.h"
#include "shell/grid_model.h"
#include "shell/settings_record.h"
#include "shell/ui/tool_windows.h"
#include "sif/spectral_image.h"

using orv::test::FlushDeletes;
using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::SmallScanOptions;
using orv::test::WriteScan;
using orv::ui::MessageKind;
using orv::ui::MessageReply;
using orv::ui::TImageForm;
using orv::ui::TRoiManagerForm;

namespace {

using orv::test::MoveMouse;
using orv::test::PositionOf;

// A right-button drag from one control position to another, through the positions between.
void Drag(TImageForm& w, QPoint from, QPoint to, std::optional<int>* widthWhileDragging = nullptr) {
  QTest::mousePress(w.imageControl(), Qt::RightButton, {}, from);
  MoveMouse(w, (from + to) / 2, Qt::RightButton);
  MoveMouse(w, to, Qt::RightButton);
  if (widthWhileDragging != nullptr && w.rois()->dragged()) *widthWhileDragging = w.rois()->dragged()->width;
  QTest::mouseRelease(w.imageControl(), Qt::RightButton, {}, to);
}

void DragPixels(TImageForm& w, int s0, int l0, int s1, int l1) {
  Drag(w, PositionOf(w, s0, l0), PositionOf(w, s1, l1));
}

// The region options are process-wide: every test leaves them as it found them.
struct RoiOptionsGuard {
  orv::RoiOptions saved = orv::ProcessRoiOptions();
  ~RoiOptionsGuard() { orv::ProcessRoiOptions() = saved; }
};

TImageForm* OpenScan(orv::ui::MainForm& form, const ProgramFolder& folder, const std::string& name,
                     orv::SyntheticScanOptions options = SmallScanOptions()) {
  form.openDialogFiles().clear();
  form.OpenCommandLineFiles({WriteScan(folder, name, options)});
  return ImageWindows(form).back();
}

TRoiManagerForm* OpenManager(orv::ui::MainForm& form) {
  orv::ui::RegisterToolWindows(form);  // as the program does after creating the main window
  auto* m = qobject_cast<TRoiManagerForm*>(form.ShowToolWindow(orv::ui::ToolWindow::RoiManager));
  if (m == nullptr) qFatal("no manager");
  return m;
}

QStringList GroupTitles(const TRoiManagerForm& m) {
  QStringList titles;
  for (QGroupBox* g : m.findChildren<QGroupBox*>())
    if (g->isVisibleTo(&m) && g->objectName().startsWith("roiGroup")) titles << g->title();
  titles.sort();
  return titles;
}

QGroupBox* Group(const TRoiManagerForm& m, int shown) {
  for (QGroupBox* g : m.findChildren<QGroupBox*>(QString("roiGroup%1").arg(shown)))
    if (g->isVisibleTo(&m)) return g;
  return nullptr;
}

void Click(QWidget* parent, const char* name) {
  auto* b = parent->findChild<QAbstractButton*>(name);
  if (b == nullptr) qFatal("no button %s", name);
  b->click();
}

std::string RefCoeff31(float value) {
  // 61 lines: a value every 5 nm, the 10 nm ones taken.
  std::string text;
  for (int i = 0; i < 61; ++i) text += orv::FormatFixed(value, 6, 4) + "\r\n";
  return text;
}

}  // namespace

class ImageRoiTest : public QObject {
  Q_OBJECT

 private slots:
  // Dragging up and left from (10, 9) to (3, 2): negative extents while dragging, then the normalised region; its
  // mean spectrum and colour land in the grids with the region's name and number forms.
  void dragUpAndLeftReportsTheRegion() {
    ScriptedUi ui;
    RoiOptionsGuard guard;
    orv::ProcessRoiOptions().edgeIncluded = true;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->settings().showColourValues = true;
    TImageForm* w = OpenScan(*form, folder, "scan.sif");
    QVERIFY(w->rois() != nullptr);

    std::optional<int> widthWhileDragging;
    Drag(*w, PositionOf(*w, 10, 9), PositionOf(*w, 3, 2), &widthWhileDragging);
    QCOMPARE(widthWhileDragging, std::optional<int>(-8));
    QCOMPARE(w->rois()->list().rois().size(), std::size_t{1});
    const orv::Roi& roi = w->rois()->list().rois().front();
    QCOMPARE((std::array{roi.left, roi.top, roi.width, roi.height, roi.x1, roi.y1}),
             (std::array{3, 2, 8, 8, 10, 9}));
    QVERIFY(!w->rois()->dragged());

    // What the core makes of the same region.
    orv::RoiStatistics expected;
    QVERIFY(orv::EvaluateRoi(*w->image(), roi, {.edgeIncluded = true, .colour = true}, form->colourTables(), expected));
    const std::string name = orv::RoiRowName(1, "scan.sif", roi, w->mmPerPixelX(), w->mmPerPixelY());
    const orv::TextGrid& refl = form->reflectanceGrid().table();
    QCOMPARE(refl.rowCount(), 2);  // the wavelength row and the region's
    QCOMPARE(refl.cell(1, 0), name);
    for (int b : {0, 15, 30}) QCOMPARE(refl.cell(1, b + 1), orv::RoiMeanText(expected.mean[b]));
    const orv::TextGrid& lab = form->labGrid().table();
    const int row = lab.rowCount() - 1;
    QCOMPARE(lab.cell(row, 0), name);
    QCOMPARE(lab.cell(row, 1), orv::FormatFixed(expected.colour.L, 4, 2));
    for (int k = 0; k < 3; ++k) QCOMPARE(lab.cell(row, 4 + k), orv::RoiStdDevText(static_cast<float>(expected.stdDev[k])));
    QCOMPARE(w->rois()->lastStatistics().n, expected.n);

    // Its label: number and caption at the bottom-right corner.
    QLabel* label = w->rois()->label(0);
    QVERIFY(label != nullptr && label->isVisibleTo(w));
    QCOMPARE(label->text(), QString("1 "));
    const QRectF box = w->rois()->ScreenRect(roi);
    QCOMPARE(label->pos(), QPoint(static_cast<int>(box.right()) + 5, static_cast<int>(box.bottom()) + 5));

    // A drag that leaves the picture is held to it: the far corner is the image's last pixel.
    Drag(*w, PositionOf(*w, 12, 8), QPoint(w->controlSize().width() + 40, w->controlSize().height() + 40));
    const orv::Roi& held = w->rois()->list().rois().back();
    QCOMPARE((std::array{held.left, held.top, held.x1, held.y1}), (std::array{12, 8, 15, 11}));
    QCOMPARE(held.number, 1);
    QVERIFY(ui.shown().isEmpty());
    // With "Show 3D L*a*b*" off no graph opened; on, the next region opens its own.
    QVERIFY(w->findChildren<orv::ui::TGraph3DForm*>().isEmpty());
    form->settings().show3dLab = true;
    DragPixels(*w, 1, 1, 4, 4);
    const auto graphs = w->findChildren<orv::ui::TGraph3DForm*>();
    QCOMPARE(graphs.size(), qsizetype{1});
    QCOMPARE(graphs.front()->windowTitle(), QString("L*a*b* ROI N. 3 on scan.sif"));
    QCOMPARE(graphs.front()->paintArea()->points().size(), w->rois()->lastStatistics().points.size());
    form->settings().show3dLab = false;

    // The ellipse shape is drawn as an ellipse: a 4 x 4 ellipse masks 12 pixels.
    w->findChild<QToolButton*>("roiEllipseButton")->click();
    DragPixels(*w, 4, 4, 7, 7);
    QCOMPARE(w->rois()->list().rois().back().shape, std::uint8_t{orv::kRoiEllipse});
    QCOMPARE(w->rois()->list().rois().back().MaskPixels(), std::size_t{12});
  }

  // A "Large" square clicked at (3, 3) is held to 0..11 x 0..11 and its column 0 does not count: n = 132. The click
  // makes a region, not a point readout.
  void oneShotLargeSquareAtThreeThree() {
    ScriptedUi ui;
    RoiOptionsGuard guard;
    orv::ProcessRoiOptions().edgeIncluded = true;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = OpenScan(*form, folder, "scan.sif");
    auto* size = w->findChild<QComboBox*>("oneShotSize");
    QVERIFY(!size->isEnabled());  // the sizes count only with a one-shot shape down
    w->findChild<QToolButton*>("oneShotSquareButton")->click();
    QVERIFY(size->isEnabled());
    size->setCurrentIndex(size->findText("Large"));
    QCOMPARE(w->oneShotRadius(), 8);

    // Shown and active already, so that nothing but the region repaints the picture.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::qWait(50);
    QRegion repainted;
    struct PaintRecorder : QObject {
      QRegion* region;
      explicit PaintRecorder(QRegion* r) : region(r) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) *region += static_cast<QPaintEvent*>(e)->region();
        return false;
      }
    } recorder(&repainted);
    w->imageControl()->installEventFilter(&recorder);
    QTest::mouseClick(w->imageControl(), Qt::LeftButton, {}, PositionOf(*w, 3, 3));
    QCOMPARE(w->rois()->list().rois().size(), std::size_t{1});
    // The picture is drawn again where the region's outline goes.
    const QRect outline = w->rois()->ScreenRect(w->rois()->list().rois().front()).toAlignedRect();
    QTest::qWait(100);
    QVERIFY((QRegion(outline) - repainted).isEmpty());
    w->imageControl()->removeEventFilter(&recorder);
    const orv::Roi& roi = w->rois()->list().rois().front();
    QCOMPARE((std::array{roi.left, roi.top, roi.width, roi.height}), (std::array{0, 0, 12, 12}));
    QCOMPARE(w->rois()->lastStatistics().n, std::size_t{132});
    QCOMPARE(form->reflectanceGrid().table().cell(1, 0).substr(0, 18), std::string("ROI 1 on scan.sif "));
    QCOMPARE(form->reflectanceGrid().table().rowCount(), 2);

    // The circle excludes the square.
    w->findChild<QToolButton*>("oneShotCircleButton")->click();
    QVERIFY(!w->findChild<QToolButton*>("oneShotSquareButton")->isChecked());
    QTest::mouseClick(w->imageControl(), Qt::LeftButton, {}, PositionOf(*w, 8, 6));
    QCOMPARE(w->rois()->list().rois().back().shape, std::uint8_t{orv::kRoiCircle});
  }

  // The automatic region and region set of the setup are applied to every opened image; a region out of bounds is
  // refused with its message; with the option on, a drawn region takes its far corner.
  void automaticRegionAndSetOnOpen() {
    ScriptedUi ui;
    RoiOptionsGuard guard;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    orv::ProcessRoiOptions().automaticRoi = orv::RoiOptions::Box{2, 3, 9, 7};
    TImageForm* w = OpenScan(*form, folder, "a.sif");
    QCOMPARE(w->rois()->list().rois().size(), std::size_t{1});
    const orv::Roi& roi = w->rois()->list().rois().front();
    QCOMPARE((std::array{roi.x0, roi.y0, roi.x1, roi.y1}), (std::array{2, 3, 9, 7}));
    DragPixels(*w, 5, 5, 6, 6);
    const orv::Roi& drawn = w->rois()->list().rois().back();
    QCOMPARE((std::array{drawn.x0, drawn.y0, drawn.x1, drawn.y1}), (std::array{5, 5, 9, 7}));
    QVERIFY(ui.shown().isEmpty());

    orv::ProcessRoiOptions().automaticRoi = orv::RoiOptions::Box{2, 3, 16, 7};  // right = samples
    TImageForm* out = OpenScan(*form, folder, "b.sif");
    QCOMPARE(ui.texts(), QStringList{"Automatic Roi out of bounds!"});
    QCOMPARE(ui.shown().front().kind, MessageKind::Error);
    QVERIFY(out->rois()->list().rois().empty());

    ui.ClearShown();
    orv::ProcessRoiOptions().automaticRoi.reset();
    orv::Roi a = *orv::OneShotRoi(orv::RoiGeometryOf(*w->image()), 5, 5, 2, false);
    a.number = 0;
    const orv::Roi* one[] = {&a};
    orv::ProcessRoiOptions().automaticRoiSet = orv::RoiSetText(one, true);
    TImageForm* withSet = OpenScan(*form, folder, "c.sif");
    QCOMPARE(withSet->rois()->list().rois().size(), std::size_t{1});
    QCOMPARE(withSet->rois()->list().rois().front().x0, 3);
    QVERIFY(ui.shown().isEmpty());
  }

  // The manager lists the active window's regions; delete keeps the numbers of the others; copy, paste (once:
  // duplicates are skipped), save with "Index", load refusing other documents; Ctrl+R / Ctrl+T; "Clear ROI".
  void managerDeleteCopyPasteSaveLoad() {
    ScriptedUi ui;
    RoiOptionsGuard guard;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = OpenScan(*form, folder, "scan.sif");
    TRoiManagerForm* m = OpenManager(*form);
    QCOMPARE(m->windowTitle(), QString("Roi Manager"));
    QCOMPARE(m->image(), w);
    QCOMPARE(m->statusText(), QString::fromStdString(w->image()->header().name()));

    DragPixels(*w, 1, 1, 3, 3);
    DragPixels(*w, 5, 1, 7, 3);
    DragPixels(*w, 9, 1, 11, 3);
    QCOMPARE(GroupTitles(*m), (QStringList{"ROI 1", "ROI 2", "ROI 3"}));
    QCOMPARE(Group(*m, 2)->geometry(), QRect(0, 15 + 45, 130, 45));

    // A caption typed in the manager renames the region and its label.
    QTest::keyClicks(Group(*m, 1)->findChild<QLineEdit*>("roiCaptionEdit"), "white");
    QCOMPARE(w->rois()->list().rois().front().caption, std::string("white"));
    QCOMPARE(w->rois()->label(0)->text(), QString("1 white"));
    // Hiding hides the label.
    Group(*m, 1)->findChild<QToolButton*>("roiShowButton")->click();
    QVERIFY(!w->rois()->label(0)->isVisibleTo(w));
    QVERIFY(!w->rois()->list().rois().front().visible);

    Group(*m, 2)->findChild<QCheckBox*>("roiSelectBox")->click();
    Click(m, "roiDeleteButton");
    QCOMPARE(GroupTitles(*m), (QStringList{"ROI 1", "ROI 3"}));
    DragPixels(*w, 1, 6, 3, 8);
    QCOMPARE(GroupTitles(*m), (QStringList{"ROI 1", "ROI 3", "ROI 4"}));

    // Copy the checked region: the clipboard document has no "Index".
    Click(m, "roiSelectNoneButton");
    Group(*m, 1)->findChild<QCheckBox*>("roiSelectBox")->click();
    Click(m, "roiCopyButton");
    const QString copied = QApplication::clipboard()->text();
    QVERIFY(copied.startsWith("<SAVED_ROIS>"));
    QVERIFY(copied.contains("<Roi_1 LabelCaption=\"white\""));
    QVERIFY(!copied.contains(" Index="));
    QVERIFY(!copied.contains("Roi_3"));

    // A second image: activating it switches the manager; pasting twice adds the region once.
    TImageForm* second = OpenScan(*form, folder, "second.sif");
    m->ShowImage(second);
    QVERIFY(GroupTitles(*m).isEmpty());
    Click(m, "roiPasteButton");
    Click(m, "roiPasteButton");
    QCOMPARE(second->rois()->list().rois().size(), std::size_t{1});
    QCOMPARE(second->rois()->list().rois().front().caption, std::string("white"));
    QCOMPARE(GroupTitles(*m), QStringList{"ROI 1"});

    // Save the checked regions of the first window: ".roi" appended, "Index" first.
    m->ShowImage(w);
    Click(m, "roiSelectAllButton");
    ui.AnswerSave(folder.file("set"));
    Click(m, "roiSaveButton");
    QVERIFY(folder.Exists("set.roi"));
    const auto saved = folder.Read("set.roi");
    const std::string text(saved.begin(), saved.end());
    QVERIFY(text.find("<Roi_1 Index=\"0\" LabelCaption=\"white\"") != std::string::npos);
    QVERIFY(text.find("<Roi_4 Index=\"3\"") != std::string::npos);

    // Loading it into the second window adds what is not there yet; a document of another kind is refused.
    m->ShowImage(second);
    ui.AnswerOpen({folder.file("set.roi")});
    Click(m, "roiLoadButton");
    QCOMPARE(second->rois()->list().rois().size(), std::size_t{3});
    folder.Write("other.roi", "<OTHER/>");
    ui.AnswerOpen({folder.file("other.roi")});
    Click(m, "roiLoadButton");
    QCOMPARE(ui.texts(), QStringList{"Not a ROI set file"});
    QCOMPARE(second->rois()->list().rois().size(), std::size_t{3});

    // Ctrl+R with the manager open copies every region; Ctrl+T pastes them.
    ui.ClearShown();
    w->findChild<QAction*>("copyRoisAction")->trigger();
    QVERIFY(QApplication::clipboard()->text().contains("Roi_4"));
    TImageForm* third = OpenScan(*form, folder, "third.sif");
    third->findChild<QAction*>("pasteRoisAction")->trigger();
    QCOMPARE(third->rois()->list().rois().size(), std::size_t{3});
    // Text that is not a region set is ignored.
    QApplication::clipboard()->setText("hello");
    third->findChild<QAction*>("pasteRoisAction")->trigger();
    QCOMPARE(third->rois()->list().rois().size(), std::size_t{3});

    // "Clear ROI" empties the window and the manager.
    m->ShowImage(third);
    Click(third, "clearRoiButton");
    QVERIFY(third->rois()->list().rois().empty());
    QVERIFY(GroupTitles(*m).isEmpty());
    // Closing the shown window clears the manager (the others are closed first: activating one shows its regions).
    second->close();
    third->close();
    FlushDeletes();
    m->ShowImage(w);
    w->close();
    FlushDeletes();
    QCOMPARE(m->statusText(), QString("Select Image"));
    QVERIFY(GroupTitles(*m).isEmpty());
    QVERIFY(ui.shown().isEmpty());
    m->close();
  }

  // Ctrl+R without the manager open places an empty set; a window without regions empties the clipboard.
  void copyShortcutWithoutManager() {
    ScriptedUi ui;
    RoiOptionsGuard guard;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    if (TRoiManagerForm* open = TRoiManagerForm::Current()) open->close();
    TImageForm* w = OpenScan(*form, folder, "scan.sif");
    QApplication::clipboard()->setText("something");
    w->findChild<QAction*>("copyRoisAction")->trigger();
    QVERIFY(QApplication::clipboard()->text().isEmpty());
    DragPixels(*w, 1, 1, 3, 3);
    w->findChild<QAction*>("copyRoisAction")->trigger();
    const QString text = QApplication::clipboard()->text();
    QVERIFY(text.startsWith("<SAVED_ROIS"));
    QVERIFY(!text.contains("Roi_"));
  }

  // "&Crop Image": an image in memory opens "ROI k on <file>", a file-backed one writes the box to a ".sif" file,
  // an L*a*b* image is refused; the button comes up after each.
  void cropInMemoryFileBackedAndLab() {
    ScriptedUi ui;
    RoiOptionsGuard guard;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = OpenScan(*form, folder, "scan.sif");
    auto* crop = w->findChild<QToolButton*>("cropButton");
    crop->click();
    QVERIFY(crop->isChecked());
    const int rowsBefore = form->reflectanceGrid().table().rowCount();
    DragPixels(*w, 2, 3, 7, 6);
    QVERIFY(!crop->isChecked());
    QCOMPARE(form->reflectanceGrid().table().rowCount(), rowsBefore);  // not evaluated
    QVERIFY(w->rois()->list().rois().empty());                        // nor kept
    QCOMPARE(ImageWindows(*form).size(), 2);
    TImageForm* cut = ImageWindows(*form).back();
    QCOMPARE(cut->windowTitle(), QString("ROI 1 on scan.sif"));
    QCOMPARE(cut->image()->samples(), 6);
    QCOMPARE(cut->image()->lines(), 4);
    QCOMPARE(cut->image()->header().name(), std::string("Cut Image"));
    QVERIFY(!cut->saved());
    // The cut image holds the source's spectra.
    std::vector<float> a(31), b(31);
    bool over = false;
    QVERIFY(w->image()->ReadSpectrum(4, 5, a, over));
    QVERIFY(cut->image()->ReadSpectrum(2, 2, b, over));
    QCOMPARE(a, b);
    // The next region drawn is the window's first.
    DragPixels(*w, 2, 3, 4, 4);
    QCOMPARE(w->rois()->list().rois().front().number, 0);

    TImageForm* disk = OpenScan(*form, folder, "disk.sif", SmallScanOptions(false, true));
    disk->findChild<QToolButton*>("cropButton")->click();
    ui.AnswerSave(folder.file("piece.dat"));
    DragPixels(*disk, 1, 1, 4, 2);
    QCOMPARE(ui.saveRequests().back().caption, QString("Save cropped image"));
    QVERIFY(folder.Exists("piece.sif"));
    QVERIFY(!folder.Exists("piece.dat"));
    const auto piece = orv::SpectralImage::Open(folder / "piece.sif");
    QVERIFY(piece.image != nullptr);
    QCOMPARE(piece.image->samples(), 4);
    QCOMPARE(piece.image->lines(), 2);
    QCOMPARE(ImageWindows(*form).size(), 3);  // no window for a file-backed crop
    QVERIFY(!disk->findChild<QToolButton*>("cropButton")->isChecked());

    TImageForm* lab = OpenScan(*form, folder, "lab.sif", SmallScanOptions(true));
    lab->findChild<QToolButton*>("cropButton")->click();
    DragPixels(*lab, 1, 1, 4, 2);
    QCOMPARE(ui.texts(), QStringList{"Crop function not supported on L*a*b* images."});
    QCOMPARE(ui.shown().front().kind, MessageKind::Information);
    QVERIFY(!lab->findChild<QToolButton*>("cropButton")->isChecked());
    QCOMPARE(ImageWindows(*form).size(), 4);
    for (TImageForm* open : ImageWindows(*form)) open->SetSaved(true);
  }

  // White calibration: a region with no counting pixel, or a missing reference file, is refused and changes
  // nothing; a good region sets the coefficients, writes whitecoeff.ccf and ends the waiting.
  void whiteCalibrationRefusalsAndResult() {
    ScriptedUi ui;
    RoiOptionsGuard guard;
    orv::ProcessRoiOptions().edgeIncluded = true;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    TImageForm* w = OpenScan(*form, folder, "scan.sif");
    const orv::TReflVisDati before = w->image()->whiteCoeff();

    ui.Reply(MessageReply::Ok);
    form->findChild<QAction*>("whiteCalibrationAction")->trigger();
    QVERIFY(form->whiteCalibrationPending());
    QCOMPARE(form->statusText(), QString("select a ROI [CTL+DEL to cancel operation]"));
    ui.ClearShown();

    // No reference file.
    DragPixels(*w, 4, 4, 8, 8);
    QCOMPARE(ui.texts().size(), 1);
    QVERIFY(ui.texts().front().startsWith("Cannot open file"));
    QCOMPARE(w->image()->whiteCoeff(), before);
    QVERIFY(form->whiteCalibrationPending());
    QVERIFY(!folder.Exists("whitecoeff.ccf"));

    // n = 0: only column 0.
    folder.Write("refcoeff.ccf", RefCoeff31(0.95f));
    ui.ClearShown();
    DragPixels(*w, 0, 2, 0, 6);
    QCOMPARE(ui.texts(), QStringList{"White calibration refused: no pixel of the region counts"});
    QCOMPARE(w->image()->whiteCoeff(), before);
    QVERIFY(form->whiteCalibrationPending());
    QVERIFY(!folder.Exists("whitecoeff.ccf"));

    // A good region.
    ui.ClearShown();
    const int rows = form->reflectanceGrid().table().rowCount();
    DragPixels(*w, 4, 4, 8, 8);
    QVERIFY(ui.shown().isEmpty());
    QVERIFY(!form->whiteCalibrationPending());
    QCOMPARE(form->statusText(), QString());
    const orv::Roi& roi = w->rois()->list().rois().back();
    // The row reports the plain reflectance (coefficients 1.0) of the region.
    std::string why;
    orv::RoiStatistics plain;
    {
      auto copy = orv::SpectralImage::Open(folder / "scan.sif");
      copy.image->SetWhiteCoeff(orv::TReflVisDati(31, 1.0f));
      QVERIFY(orv::EvaluateRoi(*copy.image, roi, {.edgeIncluded = true, .colour = false}, form->colourTables(), plain));
    }
    QCOMPARE(form->reflectanceGrid().table().rowCount(), rows + 1);
    QCOMPARE(form->reflectanceGrid().table().cell(rows, 1), orv::RoiMeanText(plain.mean[0]));
    for (int b : {0, 30}) QCOMPARE(w->image()->whiteCoeff()[b], 0.95f / plain.mean[b]);
    const auto written = folder.Read("whitecoeff.ccf");
    const std::string text(written.begin(), written.end());
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 61);
    QCOMPARE(text.substr(0, text.find('\r')), orv::CoefficientText(0.95f / plain.mean[0]));
  }
};

QTEST_MAIN(ImageRoiTest)
#include "image_roi_window_test.moc"
