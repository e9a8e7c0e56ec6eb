// The image window driven as a user drives it: the first sizing, point readouts by mouse and by coordinates, the cursor
// readout, zoom and scrolling, and the closing rules.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "app_test_support.h"
#include "colour/colorimetry.h"
#include "common/number_format.h"
#include "image/readout_text.h"
#include "image/ui/image_view.h"
#include "image/ui/ruler.h"
#include "image_mouse.h"
#include "image_test_files.h"
#include "shell/grid_model.h"
#include "shell/settings_record.h"
#include "shell/ui/colour_panel.h"
#include "sif/spectral_image.h"

using orv::test::FlushDeletes;
using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::MoveMouse;
using orv::test::PositionOf;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::WriteEditedScan;
using orv::test::WriteScan;
using orv::ui::MessageButtons;
using orv::ui::MessageKind;
using orv::ui::MessageReply;
using orv::ui::TImageForm;

namespace {

// Expected grid and panel texts go through the same formatter the program uses, so a comparison
// checks the value and not the rounding.
std::string Fixed(double v, int precision, int decimals) { return orv::FormatFixed(v, precision, decimals); }

// `at` is in the image control's coordinates, not the window's, so callers take it from PositionOf
// or from the control's own size.
void Click(TImageForm& w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(w.imageControl(), button, {}, at);
}

// The image pixel at the centre of the view.
QPointF CentreOfView(const TImageForm& w) {
  const QPoint offset = w.controlOffset();
  const QSize panel = w.imagePanel()->size();
  const QSize control = w.controlSize();
  // The result is a fraction of the control rather than a pixel. The panel centre minus the
  // control's offset in the panel gives the point within the control, which is then divided by the
  // control's size. For example, a 400-wide panel with offset -600 over a 1600-wide control gives
  // (200 + 600) / 1600 = 0.5.
  return {(panel.width() / 2 - offset.x()) / static_cast<double>(control.width()),
          (panel.height() / 2 - offset.y()) / static_cast<double>(control.height())};
}

}  // namespace

// Each slot builds its own ScriptedUi, folder and main window, so no slot sees another's windows
// or settings. Messages the program shows are recorded in ui.shown() and ui.texts(), and replies
// queued with ui.Reply answer them in order.
class ImageWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void firstSizingFollowsTheScreenAndTheScan() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    const QRect screen = w->screen()->geometry();
    // WriteScan's default scan is 40 samples by 30 lines at 0.25 mm per pixel (the readouts below
    // show sample 10 at 2.50 mm), which gives the 10 mm by 7.5 mm passed here.
    const orv::FirstSizing expected = orv::ComputeFirstSizing(screen.width(), screen.height(), 10.0f, 7.5f);
    QCOMPARE(w->controlSize(), QSize(expected.size.width, expected.size.height));
    // No scroll bar is needed, and the control fills the panel.
    QCOMPARE(w->imagePanel()->size(), w->controlSize());
    // The panel is exactly the control's size, so there is nothing to scroll.
    QVERIFY(!w->horizontalScrollBar()->isEnabled());
    QCOMPARE(w->controlOffset(), QPoint(0, 0));
    QCOMPARE(w->pos(), QPoint(TImageForm::kInitialLeft, TImageForm::kInitialTop));
    // The rulers count 10 mm over the control's width and 7.5 mm over its height.
    QCOMPARE(w->topRuler()->scale().mmPerPixel, 10.0 / expected.size.width);
    QCOMPARE(w->leftRuler()->scale().mmPerPixel, 7.5 / expected.size.height);
    // Both rulers are 21 pixels thick.
    QCOMPARE(w->topRuler()->height(), 21);
    QCOMPARE(w->leftRuler()->width(), 21);
    // A normal open shows no message at all.
    QVERIFY(ui.shown().isEmpty());
  }

  void zeroScanWidthIsReportedAndSizedAsOneMillimetre() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteEditedScan(folder, "flat.sif", [](orv::SifHeader& h) {
      h.widthMm = 0.0f;
      h.lengthMm = 0.0f;
    })});
    // Zero width and length are reported once, as an error, yet the image still opens.
    QCOMPARE(ui.texts(), QStringList{"Acquisition length = 0!"});
    QCOMPARE(ui.shown().front().kind, MessageKind::Error);
    TImageForm* w = ImageWindows(*form).front();
    QVERIFY(w->hasPicture());
    // With both extents taken as one millimetre, the control comes out square.
    QCOMPARE(w->controlSize().width(), w->controlSize().height());
  }

  void clickReadsThePixelIntoPlotAndGrids() {
    ScriptedUi ui;
    ProgramFolder folder;
    const QString file = WriteScan(folder, "scan.sif");
    auto form = MakeMainForm(folder);
    // The colour readout depends on this setting, so it is set before the file opens.
    form->settings().showColourValues = true;
    form->OpenCommandLineFiles({file});
    TImageForm* w = ImageWindows(*form).front();

    // What the pixel holds, read straight from the file.
    const auto opened = orv::SpectralImage::Open(folder / "scan.sif");
    // 121 bands: the grid's wavelength row runs from 400.00 to 1000.00, which is 5 nm a band.
    std::vector<float> r(121);
    bool over = false;
    QVERIFY(opened.image->ReadSpectrum(10, 20, r, over));
    const orv::ColourSample colour = orv::GetLabValueS(r, opened.image->bandTable(), true, form->colourTables());

    Click(*w, PositionOf(*w, 10, 20));
    const orv::TextGrid& refl = form->reflectanceGrid().table();
    // One header row plus the single readout.
    QCOMPARE(refl.rowCount(), 2);
    // Row 0 became the wavelength row of the image's 121 bands.
    QCOMPARE(refl.cell(0, 0), std::string(" Name\\Wl"));
    QCOMPARE(refl.cell(0, 1), std::string("400.00"));
    QCOMPARE(refl.cell(0, 121), std::string("1000.00"));
    // 0.25 mm per pixel: sample 10 at 2.50 mm, line 20 at 5.00 mm.
    QCOMPARE(refl.cell(1, 0), std::string("scan.sif [x:2.50 - y:5.00]"));
    // Column 0 holds the point's name, so band b sits in column b + 1.
    for (int b : {0, 60, 120}) QCOMPARE(refl.cell(1, b + 1), Fixed(r[b], 7, 3));

    const orv::TextGrid& lab = form->labGrid().table();
    QCOMPARE(lab.rowCount(), 2);
    QCOMPARE(lab.cell(1, 0), std::string("scan.sif [x:2.50 - y:5.00]"));
    QCOMPARE(lab.cell(1, 1), Fixed(colour.L, 4, 2));
    QCOMPARE(lab.cell(1, 2), Fixed(colour.a, 4, 2));
    QCOMPARE(lab.cell(1, 3), Fixed(colour.b, 4, 2));
    QCOMPARE(form->colourPanel()->fieldText("currentLValue").toStdString(), Fixed(colour.L, 4, 2));
    // The expected ΔE is the distance of (L*, a*, b*) from the origin, that is, against a zero
    // reference.
    QCOMPARE(form->colourPanel()->fieldText("deltaEValue").toStdString(),
             Fixed(std::sqrt(double(colour.L) * colour.L + double(colour.a) * colour.a + double(colour.b) * colour.b),
                   4, 2));

    // The spectrum is the current plot, and the axis shows it whole.
    const std::vector<double> plotted = form->spectrumPanel()->plotValues(1);
    QCOMPARE(plotted.size(), std::size_t{121});
    QCOMPARE(plotted[60], static_cast<double>(r[60]));
    QCOMPARE(form->spectrumPanel()->wavelengthRange().max, 1000.0);

    // A second click on the same image needs no new wavelength row; the middle button reads too.
    Click(*w, PositionOf(*w, 39, 29), Qt::MiddleButton);
    QCOMPARE(refl.rowCount(), 3);
    QCOMPARE(refl.cell(2, 0), std::string("scan.sif [x:9.75 - y:7.25]"));
    // The right button draws regions: a click makes a one-pixel region, not a point readout.
    Click(*w, PositionOf(*w, 5, 5), Qt::RightButton);
    // A right click adds a row too, but it is named as a region, and only the fixed prefix of that
    // name is compared.
    QCOMPARE(refl.rowCount(), 4);
    QCOMPARE(refl.cell(3, 0).substr(0, 18), std::string("ROI 1 on scan.sif "));
    QVERIFY(ui.shown().isEmpty());
  }

  // With colour values off, a point read fills only the reflectance grid, and the L*a*b* grid
  // keeps just its header row.
  void withoutColourValuesOnlyTheSpectrumIsRead() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->settings().showColourValues = false;
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    Click(*w, PositionOf(*w, 3, 3));
    QCOMPARE(form->reflectanceGrid().rowCount(), 2);
    QCOMPARE(form->labGrid().rowCount(), 1);
  }

  void multipleModeAdvancesThePlotSlot() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    form->spectrumPanel()->SetPlotMode(orv::ui::PlotMode::Multiple);
    // Six reads at (0,0) to (5,5) go through the five plot slots and wrap round to the first.
    for (int i = 0; i < 6; ++i) w->ReadPoint(i, i);
    // Plots 1 to 5 each got a spectrum, the sixth replaced plot 1, and plot 2 is next.
    for (int k = 1; k <= 5; ++k) QCOMPARE(form->spectrumPanel()->plotValues(k).size(), std::size_t{121});
    QCOMPARE(form->currentPlot(), 2);
    // In single mode a read reuses the current slot, so the slot number does not move.
    form->spectrumPanel()->SetPlotMode(orv::ui::PlotMode::Single);
    w->ReadPoint(7, 7);
    QCOMPARE(form->currentPlot(), 2);
  }

  // The designated initializer leaves every other option at its default, so this is the usual 40 ×
  // 30 scan stored as L*a*b*.
  void labImageGivesOnlyTheColourReadout() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->settings().showColourValues = true;
    form->OpenCommandLineFiles({WriteScan(folder, "lab.sif", {.lab = true})});
    TImageForm* w = ImageWindows(*form).front();
    QVERIFY(w->hasPicture());
    const auto opened = orv::SpectralImage::Open(folder / "lab.sif");
    orv::LabTriple expected;
    QVERIFY(opened.image->ReadLab(4, 6, expected));
    Click(*w, PositionOf(*w, 4, 6));
    // An L*a*b* pixel has no spectrum, so the reflectance grid and plot 1 stay empty.
    QCOMPARE(form->reflectanceGrid().rowCount(), 1);
    QVERIFY(form->spectrumPanel()->plotValues(1).empty());
    QCOMPARE(form->labGrid().rowCount(), 2);
    // Pixel (4, 6) at 0.25 mm per pixel gives 1.00 mm and 1.50 mm.
    QCOMPARE(form->labGrid().table().cell(1, 0), std::string("lab.sif [x:1.00 - y:1.50]"));
    QCOMPARE(form->labGrid().table().cell(1, 1), Fixed(expected.L, 4, 2));
    // Without colour values an L*a*b* image has nothing to read.
    form->settings().showColourValues = false;
    Click(*w, PositionOf(*w, 5, 6));
    // No row is added when colour values are off.
    QCOMPARE(form->labGrid().rowCount(), 2);
  }

  // A file-backed image must give the same readout as a fresh open of the file, checked here at
  // the last sample of the first line.
  void fileBackedImageReadsItsPixelsFromTheFile() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "disk.sif", {.onDisk = true})});
    TImageForm* w = ImageWindows(*form).front();
    QVERIFY(w->image()->onDisk());
    QVERIFY(w->hasPicture());
    const auto opened = orv::SpectralImage::Open(folder / "disk.sif");
    std::vector<float> r(121);
    bool over = false;
    QVERIFY(opened.image->ReadSpectrum(39, 0, r, over));
    Click(*w, PositionOf(*w, 39, 0));
    QCOMPARE(form->reflectanceGrid().table().cell(1, 0), std::string("disk.sif [x:9.75 - y:0.00]"));
    // Column 100 is band 99, because column 0 holds the name.
    QCOMPARE(form->reflectanceGrid().table().cell(1, 100), Fixed(r[99], 7, 3));
  }

  void cursorReadoutAndRulerTracks() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    const QPoint at = PositionOf(*w, 12, 7);
    MoveMouse(*w, at);
    QCOMPARE(w->cursorXText(), QString("3.00 mm"));
    QCOMPARE(w->cursorYText(), QString("1.75 mm"));
    // The ruler tracks use panel coordinates, which are the control point shifted by the control's
    // offset.
    QCOMPARE(w->topRuler()->track(), at.x() + w->controlOffset().x());
    QCOMPARE(w->leftRuler()->track(), at.y() + w->controlOffset().y());
    // The last pixel of a strongly zoomed image is the last sample, never one past it.
    for (int i = 0; i < 40; ++i) w->ZoomIn();
    w->horizontalScrollBar()->setValue(w->horizontalScrollBar()->maximum());
    const QPoint edge(w->controlSize().width() - 1, 0);
    MoveMouse(*w, edge);
    // 9.75 mm is sample 39 × 0.25.
    QCOMPARE(w->cursorXText(), QString("9.75 mm"));
    Click(*w, edge);
    QCOMPARE(form->reflectanceGrid().table().cell(1, 0), std::string("scan.sif [x:9.75 - y:0.00]"));
  }

  void zoomStopsAtItsLimitsAndKeepsTheCentre() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    auto* zoomIn = w->findChild<QPushButton*>("zoomInButton");
    auto* zoomOut = w->findChild<QPushButton*>("zoomOutButton");
    // The trailing spaces are part of the caption and are compared exactly.
    QCOMPARE(zoomIn->text(), QString("Zoom In   "));
    QCOMPARE(zoomOut->text(), QString("Zoom Out"));

    // Two steps make the control larger than the panel, so the scroll bars come on.
    zoomIn->click();
    zoomIn->click();
    QVERIFY(w->horizontalScrollBar()->isEnabled());
    // Look at a point off the middle, then zoom: that point stays at the centre of the view.
    w->horizontalScrollBar()->setValue(w->horizontalScrollBar()->maximum() / 3);
    w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum() * 2 / 3);
    const QPointF before = CentreOfView(*w);
    zoomIn->click();
    QPointF after = CentreOfView(*w);
    // A zoom step may move the centre by rounding, up to 1.5 control pixels. The allowance is
    // wider after the step back out.
    QVERIFY(std::abs(after.x() - before.x()) * w->controlSize().width() <= 1.5);
    QVERIFY(std::abs(after.y() - before.y()) * w->controlSize().height() <= 1.5);
    zoomOut->click();
    after = CentreOfView(*w);
    QVERIFY(std::abs(after.x() - before.x()) * w->controlSize().width() <= 2.5);

    // In up to the limit: no side passes 16384, and one more step would.
    QSize last;
    // The loop ends once a click no longer changes the size, with 100 clicks as a bound.
    for (int i = 0; i < 100 && last != w->controlSize(); ++i) {
      last = w->controlSize();
      zoomIn->click();
    }
    QVERIFY(w->controlSize().width() <= 16384 && w->controlSize().height() <= 16384);
    // The step factor is 1.1, so the last size is the one whose next step would pass 16384.
    QVERIFY(std::lround(w->controlSize().width() * 1.1) > 16384);
    // The rulers follow: millimetres per screen pixel of the zoomed control.
    QCOMPARE(w->topRuler()->scale().mmPerPixel, 10.0 / w->controlSize().width());
    // The ruler's start is the scrolled-off part of the control, in millimetres: the scroll value
    // times 10 mm over the control's width.
    QCOMPARE(w->topRuler()->scale().startMm, w->horizontalScrollBar()->value() * 10.0 / w->controlSize().width());

    // Out down to the limit: no side below 256; smaller than the panel, the picture is centred.
    last = QSize();
    for (int i = 0; i < 100 && last != w->controlSize(); ++i) {
      last = w->controlSize();
      zoomOut->click();
    }
    QVERIFY(w->controlSize().width() >= 256 && w->controlSize().height() >= 256);
    // The smaller side decides the lower limit: one more step out would take it below 256.
    QVERIFY(std::lround(std::min(w->controlSize().width(), w->controlSize().height()) / 1.1) < 256);
    QVERIFY(!w->horizontalScrollBar()->isEnabled());
    const QSize panel = w->imagePanel()->size();
    // Once the control is smaller than the panel, it is centred, with half the spare width on each
    // side.
    QCOMPARE(w->controlOffset().x(), (panel.width() - w->controlSize().width()) / 2);
  }

  void wheelZoomsOverThePicture() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    const QSize start = w->controlSize();
    // The wheel event is sent at control point (10, 10) with an angle delta of (0, delta). A delta
    // of 120 is one notch.
    auto wheel = [&](int delta) {
      QWheelEvent event(QPointF(10, 10), w->imageControl()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(w->imageControl(), &event);
    };
    wheel(120);
    // One notch up is one zoom-in step, 1.1 times the width, rounded.
    QCOMPARE(w->controlSize().width(), static_cast<int>(std::lround(start.width() * 1.1)));
    wheel(-120);
    wheel(-120);
    // One notch up and two down leave the picture smaller than at the start.
    QVERIFY(w->controlSize().width() < start.width());
  }

  void pointAnalysisReadsByCoordinates() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    auto* group = w->findChild<QWidget*>("pointAnalysisGroup");
    QVERIFY(group != nullptr && !group->isVisible());  // built, not shown in this edition
    auto* x = w->findChild<QLineEdit*>("pointXEdit");
    auto* y = w->findChild<QLineEdit*>("pointYEdit");
    auto* read = w->findChild<QPushButton*>("readSpectrumButton");
    // A new window starts with "0" in the X edit.
    QCOMPARE(x->text(), QString("0"));
    x->setText("2.6");
    y->setText("");
    read->click();
    // 2.6 mm falls inside sample 10 (2.6 / 0.25 = 10.4), so the edit is rewritten as that sample's
    // 2.5. The empty Y is taken as 0.
    QCOMPARE(x->text(), QString("2.5"));
    QCOMPARE(y->text(), QString("0.0"));
    // The scroll bar keeps 26 from the typed 2.6, even though the edit now shows the snapped 2.5.
    QCOMPARE(w->findChild<QScrollBar*>("pointXScrollBar")->value(), 26);
    QCOMPARE(form->reflectanceGrid().table().cell(1, 0), std::string("scan.sif [x:2.50 - y:0.00]"));
    // The scroll bars write the edits.
    w->findChild<QScrollBar*>("pointYScrollBar")->setValue(50);
    // The expected text matches 50 hundredths of the 7.5 mm length, 3.75, shown with one decimal.
    QCOMPARE(y->text(), QString("3.8"));
    // Only digits and one point can be typed; a lone point is no number.
    x->clear();
    QTest::keyClicks(x, "a1..5");
    // The letter and the second point are rejected keystroke by keystroke.
    QCOMPARE(x->text(), QString("1.5"));
    x->setText(".");
    read->click();
    // The message glues the typed text straight onto its wording, with no space between them.
    QCOMPARE(ui.texts(), QStringList{".is not a floating point value!"});
    // A refused value adds no row.
    QCOMPARE(form->reflectanceGrid().rowCount(), 2);
  }

  // A file-backed image that has not been changed closes without a question. The file stays on
  // disk and becomes the first reopen entry.
  void closingAnOpenedFileAsksNothingAndDeletesNothing() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "disk.sif", {.onDisk = true})});
    TImageForm* w = ImageWindows(*form).front();
    w->findChild<QAction*>("closeAction")->trigger();
    FlushDeletes();
    QVERIFY(ui.shown().isEmpty());
    QVERIFY(form->imageWindows().isEmpty());
    QVERIFY(folder.Exists("disk.sif"));
    QCOMPARE(form->reopenCaption(1), folder.file("disk.sif"));
  }

  void unsavedImagesAskBeforeClosing_data() {
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("fileStays");
    // A file-backed image asks whether to delete its file, and Cancel keeps the window. An image
    // in memory only asks whether to close, and No keeps it.
    QTest::newRow("file-backed, cancel") << true << int(MessageReply::Cancel) << false << true;
    QTest::newRow("file-backed, keep file") << true << int(MessageReply::No) << true << true;
    QTest::newRow("file-backed, delete file") << true << int(MessageReply::Yes) << true << false;
    QTest::newRow("in memory, no") << false << int(MessageReply::No) << false << true;
    QTest::newRow("in memory, yes") << false << int(MessageReply::Yes) << true << true;
  }

  void unsavedImagesAskBeforeClosing() {
    QFETCH(bool, onDisk);
    QFETCH(int, reply);
    QFETCH(bool, closes);
    QFETCH(bool, fileStays);
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif", {.onDisk = onDisk})});
    TImageForm* w = ImageWindows(*form).front();
    // Marking the image unsaved is what makes closing ask.
    w->SetSaved(false);
    // The reply is queued before close() because the question is answered while close() runs.
    ui.Reply(static_cast<MessageReply>(reply));
    // close() returns false when the question keeps the window open.
    QCOMPARE(w->close(), closes);
    FlushDeletes();
    QCOMPARE(ui.shown().size(), 1);
    QCOMPARE(ui.shown().front().kind, MessageKind::Warning);
    if (onDisk) {
      QCOMPARE(ui.texts(), QStringList{"Closing Image... Delete disk file also?"});
      QCOMPARE(ui.shown().front().buttons, MessageButtons::YesNoCancel);
    } else {
      QCOMPARE(ui.texts(), QStringList{"Image not saved. Close?"});
      QCOMPARE(ui.shown().front().buttons, MessageButtons::YesNo);
    }
    QCOMPARE(form->imageWindows().isEmpty(), closes);
    QCOMPARE(folder.Exists("scan.sif"), fileStays);
  }

  void rgbDataOnDiskLivesInATemporaryFileUntilTheWindowCloses() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->settings().rgbToDisk = true;
    const std::filesystem::path temp = folder / "temp";
    // The temporary folder is set before the open, because the RGB file is made while the image is
    // filled.
    form->runtime().temporaryFolder = temp.string();
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    QVERIFY(w->rgbOnDisk());
    const std::filesystem::path rgb = w->rgbBuffer().fileName();
    QCOMPARE(rgb.parent_path(), temp);
    // In this mode the file name is the scan's name followed by an underscore and a suffix. Only
    // the prefix and the extension are checked.
    QVERIFY(QString::fromStdString(rgb.filename().string()).startsWith("scan_"));
    QCOMPARE(rgb.extension().string(), std::string(".rgb"));
    QVERIFY(std::filesystem::exists(rgb));
    // The picture on screen is the one memory mode makes.
    auto* memoryForm = new TImageForm(*form, false);  // deletes itself when it closes
    QVERIFY(memoryForm->Fill(orv::SpectralImage::Open(folder / "scan.sif").image, folder.file("scan.sif")));
    QVERIFY(!memoryForm->rgbOnDisk());
    // Disk-backed and in-memory RGB data must give the same bitmap.
    QCOMPARE(w->bitmap(), memoryForm->bitmap());
    memoryForm->close();

    w->close();
    FlushDeletes();
    // Closing deletes the RGB file and leaves nothing else in the temporary folder.
    QVERIFY(!std::filesystem::exists(rgb));
    QVERIFY(std::filesystem::is_empty(temp));
  }

  void probeOfTheRgbSizeFailingLeavesNoWindow() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    WriteScan(folder, "scan.sif");
    auto* w = new TImageForm(*form, false);
    orv::RgbAllocationLimits limits;
    // A probe limit of 10 makes the trial allocation of the RGB size fail.
    limits.probe = 10;
    w->SetRgbAllocationLimits(limits);
    QPointer<TImageForm> watch(w);
    // Fill fails and reports the shortage. The window then schedules its own deletion, so the
    // QPointer is null once the deferred deletes have run.
    QVERIFY(!w->Fill(orv::SpectralImage::Open(folder / "scan.sif").image, folder.file("scan.sif")));
    QCOMPARE(ui.texts(), QStringList{"Not enough System Memory!"});
    FlushDeletes();
    QVERIFY(watch.isNull());
    QVERIFY(form->imageWindows().isEmpty());
  }

  void bufferThatDoesNotFitInMemoryGoesToDiskSilently() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->runtime().temporaryFolder = (folder / "temp").string();
    WriteScan(folder, "scan.sif");
    auto* w = new TImageForm(*form, false);
    orv::RgbAllocationLimits limits;
    // Only the buffer limit fails here. The data then goes to a file without a message, and that
    // file is named after the scan with no suffix.
    limits.buffer = 10;
    w->SetRgbAllocationLimits(limits);
    QVERIFY(w->Fill(orv::SpectralImage::Open(folder / "scan.sif").image, folder.file("scan.sif")));
    QVERIFY(ui.shown().isEmpty());
    QVERIFY(w->rgbOnDisk());
    QCOMPARE(w->rgbBuffer().fileName().filename().string(), std::string("scan.rgb"));
    w->close();
    FlushDeletes();
    // The file is removed when the window closes.
    QVERIFY(!folder.Exists("temp/scan.rgb"));
  }

  void activatingAWindowMakesItCurrent() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "a.sif"), WriteScan(folder, "b.sif")});
    auto windows = ImageWindows(*form);
    // QTRY_COMPARE waits for activation, which arrives through the event loop. The later of the
    // two opened files ends up current.
    QTRY_COMPARE(form->currentImageWindow(), windows[1]);
    windows[0]->activateWindow();
    QTRY_COMPARE(form->currentImageWindow(), windows[0]);
  }

  void commandsOfThisEdition() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    auto visible = [&](const char* name) { return w->findChild<QAction*>(name)->isVisible(); };
    QVERIFY(visible("infoAction") && visible("colourModeAction") && visible("closeAction"));
    QVERIFY(visible("singleWavelengthAction"));
    // QVERIFY2 names the action that fails, so a wrong entry in this list is easy to find.
    for (const char* hidden :
         {"saveAction", "saveProfiledAction", "cutAction", "acquisitionAnalysisAction", "v400i2CorrectionAction",
          "calibrationMenuAction", "profilingMenuAction", "plasticPredictionMenuAction"})
      QVERIFY2(!visible(hidden), hidden);
    QVERIFY(!w->findChild<QWidget*>("brightnessBrighterButton")->isVisible());

    // The grid overlay of the calibration menu draws on the shown bitmap and goes again without a trace.
    const QImage plain = w->bitmap();
    w->findChild<QAction*>("showGridAction")->setChecked(true);
    QVERIFY(w->bitmap() != plain);
    // A red grid line is expected at column 40 / 2 of the shown bitmap.
    QCOMPARE(w->bitmap().pixelColor(40 / 2, 3), QColor(255, 0, 0));
    w->findChild<QAction*>("showGridAction")->setChecked(false);
    // Unchecking restores the bitmap pixel for pixel.
    QCOMPARE(w->bitmap(), plain);
    // The brightness arrows change the shown picture only; an overlay refresh restores it.
    w->StepBrightness(true);
    QVERIFY(w->bitmap() != plain);
    w->RefreshOverlays();
    QCOMPARE(w->bitmap(), plain);
  }

  void plasticSystemsShowThePredictionMenu() {
    ScriptedUi ui;
    ProgramFolder folder;
    // The system configuration is written before MakeMainForm, so the main window starts with it.
    folder.WriteSystemConfig("d2u");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif")});
    TImageForm* w = ImageWindows(*form).front();
    QVERIFY(w->findChild<QAction*>("plasticPredictionMenuAction")->isVisible());
  }
};

// QTEST_MAIN makes the application object and runs every private slot in order. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ImageWindowTest)
#include "image_window_test.moc"
