// Containers in the windows: a header opened through the open dialog's second filter opens every member as an image
// window, a point read in a member gives the union row, closing one member closes them all, a header that fails
// leaves nothing open, and the join dialog builds a container from open windows and saves it.
//
// With ORVALEN_SCREENSHOT_DIR set (a real display), the screen is saved there after a union readout
// (container-readout.png) and with the join dialog on each page (join-select.png, join-offset.png waiting for a
// top-left point, join-tree.png).
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "app_test_support.h"
#include "common/number_format.h"
#include "shell/grid_model.h"
#include "image/ui/image_container.h"
#include "image/ui/image_roi.h"
#include "image/ui/image_view.h"
#include "image/view_geometry.h"
#include "image_test_files.h"
#include "sif/sif_container.h"
#include "sif/spectral_image.h"
#include "sif/ui/join_form.h"

using orv::test::FlushDeletes;
using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::WriteEditedScan;
using orv::ui::MessageKind;
using orv::ui::MessageReply;
using orv::ui::TImageForm;
using orv::ui::TSifContainerList;
using orv::ui::TSifJoinForm;

namespace {

std::string Fixed(double v) { return orv::FormatFixed(v, 7, 3); }

// A visible scan (400..1000 nm) and an infrared one (900..1700 nm) of different pitch: 40 x 30 samples over
// 20 x 15 mm and 24 x 20 samples over 18 x 15 mm.
void WriteMembers(const ProgramFolder& folder, const std::string& visible, const std::string& infrared,
                  bool onDisk = false) {
  WriteEditedScan(
      folder, visible,
      [](orv::SifHeader& h) {
        h.widthMm = 20.0f;
        h.lengthMm = 15.0f;
      },
      {.onDisk = onDisk, .lines = 30, .samples = 40, .bands = 121, .firstNm = 400.0f, .stepNm = 5.0f, .seed = 3});
  orv::SyntheticScanOptions ir{
      .onDisk = onDisk, .lines = 20, .samples = 24, .bands = 161, .firstNm = 900.0f, .stepNm = 5.0f, .seed = 7};
  const orv::SyntheticScan scan(ir);
  orv::SifHeader h = scan.header();
  h.widthMm = 18.0f;
  h.lengthMm = 15.0f;
  if (orv::WriteSif16(folder / infrared, h, scan.bandTable(), scan.whiteCoeff(), scan.darkRef(), scan.whiteRef(),
                      scan.Data()) != orv::SifWriteError::kNone)
    qFatal("cannot write %s", infrared.c_str());
}

void WriteHeader(const ProgramFolder& folder, const std::string& name, const std::vector<std::string>& files,
                 const std::vector<int>& xy) {
  std::string t = "[info]\r\nsign=sif container header\r\nnfiles=" + std::to_string(files.size()) + "\r\n[files]\r\n";
  for (std::size_t i = 0; i < files.size(); ++i) t += "file" + std::to_string(i) + "=" + files[i] + "\r\n";
  t += "[offset]\r\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    t += "x" + std::to_string(i) + "=" + std::to_string(xy[2 * i]) + "\r\ny" + std::to_string(i) + "=" +
         std::to_string(xy[2 * i + 1]) + "\r\n";
  folder.Write(name, t);
}

void OpenAsContainer(orv::ui::MainForm& form, const QString& sch) {
  form.SetOpenFilterIndex(orv::ui::kOpenFilterContainer);
  form.openDialogFiles() = QStringList{sch};
  form.OpenSelectedFiles();
}

int ContainerCount(orv::ui::MainForm& form) { return TSifContainerList::Of(form).count(); }

// The union row the core gives for pixel (s, l) of member `member` of a header file.
std::vector<std::string> ExpectedUnionRow(const std::filesystem::path& sch, int member, int s, int l) {
  orv::TSifContainer c;
  std::string message;
  if (c.Load(sch, &message) != 0) qFatal("%s", message.c_str());
  const auto u = c.UnionSpectrum(c.member(member).image, s, l);
  std::vector<std::string> row;
  for (double v : u.values) row.push_back(Fixed(v));
  return row;
}

void CheckUnionRow(const orv::TextGrid& grid, int row, const std::string& name, const std::vector<std::string>& values) {
  QCOMPARE(grid.cell(row, 0), name);
  for (int j = 0; j < orv::kUnionPoints; ++j) QCOMPARE(grid.cell(row, j + 1), values[static_cast<std::size_t>(j)]);
}

// Clicks pixel (s, l) of the window's image with the left button.
void ClickPixel(TImageForm& w, int s, int l) {
  const orv::ViewMapping m = w.viewMapping();
  QPoint p(-1, -1);
  for (int x = 0; x < m.control.width && p.x() < 0; ++x)
    if (orv::PixelAt(m, x, 0)->s == s) p.setX(x);
  for (int y = 0; y < m.control.height && p.y() < 0; ++y)
    if (orv::PixelAt(m, 0, y)->l == l) p.setY(y);
  QTest::mouseClick(w.imageControl(), Qt::LeftButton, {}, p);
}

// The whole screen as the user sees it, when screenshots are asked for.
void Shot(const char* name) {
  const QByteArray dir = qgetenv("ORVALEN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QTest::qWait(1500);
  QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(dir) + "/" + name});
}

template <typename T>
T* Child(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(name);
  if (w == nullptr) qFatal("no %s", name);
  return w;
}

}  // namespace

class ImageContainerTest : public QObject {
  Q_OBJECT

 private slots:
  void headerOpensEveryMemberAndAPointGivesTheUnionRow() {
    ScriptedUi ui;
    ProgramFolder folder;
    WriteMembers(folder, "vis.sif", "nir.sif");
    WriteHeader(folder, "pair.sch", {"vis.sif", "nir.sif"}, {4, 6, 2, 3});
    auto form = MakeMainForm(folder);
    // "&Open" with the second filter: only the first name chosen is loaded, as a container.
    ui.AnswerOpen({folder.file("pair.sch"), folder.file("vis.sif")}, orv::ui::kOpenFilterContainer);
    form->OpenMenuClick();

    QVERIFY2(ui.shown().isEmpty(), qPrintable(ui.texts().join("; ")));
    const auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[0]->windowTitle(), QString("Image Reconstruction [vis.sif]"));
    QCOMPARE(windows[1]->windowTitle(), QString("Image Reconstruction [nir.sif]"));
    QCOMPARE(ContainerCount(*form), 1);
    QCOMPARE(TSifContainerList::Of(*form).container(0).name(), std::string("pair.sch"));
    QVERIFY(orv::ui::LinkedToContainer(*windows[0]));
    QVERIFY(orv::ui::LinkedToContainer(*windows[1]));
    // Their regions leave the spectra to the container.
    QVERIFY(windows[0]->rois()->containerLinked());
    QVERIFY(windows[1]->rois()->containerLinked());

    // A point in the visible member (0.5 mm per pixel): the wavelength row of 400..1700 nm, then the union row.
    windows[0]->ReadPoint(9, 8);
    const orv::TextGrid& grid = form->reflectanceGrid().table();
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.cell(0, 1), std::string("400.00"));
    QCOMPARE(grid.cell(0, 101), std::string("900.00"));
    QCOMPARE(grid.cell(0, 261), std::string("1700.00"));
    CheckUnionRow(grid, 1, "vis.sif [x:4.50 - y:4.00]", ExpectedUnionRow(folder / "pair.sch", 0, 9, 8));
    const std::vector<double> plotted = form->spectrumPanel()->plotValues(form->currentPlot());
    QCOMPARE(plotted.size(), std::size_t(orv::kUnionPoints));
    QCOMPARE(form->spectrumPanel()->plotWavelengths(form->currentPlot()).back(), 1700.0);
    if (!qEnvironmentVariableIsEmpty("ORVALEN_SCREENSHOT_DIR")) {
      // The members aside, so that the plot and the grid show.
      form->move(0, 0);
      windows[0]->move(1180, 40);
      windows[1]->move(1180, 600);
      Shot("container-readout.png");
    }

    // The same point of the scene from the infrared member (0.75 mm per pixel), one more row without a new
    // wavelength row; and a point outside the common area gives -1 everywhere.
    windows[1]->ReadPoint(7, 7);
    QCOMPARE(grid.rowCount(), 3);
    CheckUnionRow(grid, 2, "nir.sif [x:5.25 - y:5.25]", ExpectedUnionRow(folder / "pair.sch", 1, 7, 7));
    // The infrared member's last pixel lies on the common area's bottom edge (12 mm below the origin), which is half
    // a pixel beyond the visible member's last line: it reads that last line.
    windows[1]->ReadPoint(23, 19);
    CheckUnionRow(grid, 3, "nir.sif [x:17.25 - y:14.25]", ExpectedUnionRow(folder / "pair.sch", 1, 23, 19));
    QVERIFY(grid.cell(3, 1) != "-1.000");
    windows[0]->ReadPoint(0, 0);  // 2 mm left of the origin: the infrared member has only 1.5 mm there
    QCOMPARE(grid.rowCount(), 5);
    for (int j = 1; j <= orv::kUnionPoints; ++j) QCOMPARE(grid.cell(4, j), std::string("-1.000"));
  }

  void aContainerWithoutAUnionReadsTheMembersOwnSpectrum() {
    ScriptedUi ui;
    ProgramFolder folder;
    // Two visible members: no infrared member, so no union.
    WriteEditedScan(folder, "a.sif", [](orv::SifHeader&) {});
    WriteEditedScan(folder, "b.sif", [](orv::SifHeader&) {});
    WriteHeader(folder, "two.sch", {"a.sif", "b.sif"}, {0, 0, 0, 0});
    auto form = MakeMainForm(folder);
    OpenAsContainer(*form, folder.file("two.sch"));
    const auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 2);
    windows[1]->ReadPoint(3, 4);
    const orv::TextGrid& grid = form->reflectanceGrid().table();
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.cell(0, 1), std::string("400.00"));
    QCOMPARE(grid.cell(0, 121), std::string("1000.00"));
    QCOMPARE(grid.cell(1, 0), std::string("b.sif [x:0.75 - y:1.00]"));
  }

  void closingOneMemberClosesThemAll() {
    ScriptedUi ui;
    ProgramFolder folder;
    WriteMembers(folder, "vis.sif", "nir.sif");
    WriteHeader(folder, "pair.sch", {"vis.sif", "nir.sif"}, {4, 6, 2, 3});
    const QString other = orv::test::WriteScan(folder, "other.sif");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({other});
    OpenAsContainer(*form, folder.file("pair.sch"));
    QCOMPARE(ImageWindows(*form).size(), 3);

    // Closing the second member takes the first with it; the image outside the container stays.
    QVERIFY(ImageWindows(*form)[2]->close());
    FlushDeletes();
    QCOMPARE(ImageWindows(*form).size(), 1);
    QCOMPARE(ImageWindows(*form)[0]->fileName(), other);
    QCOMPARE(ContainerCount(*form), 0);
    QVERIFY(ui.shown().isEmpty());
    // Both members entered the recent files, the one closed by the user last.
    QCOMPARE(form->reopenCaption(1), folder.file("nir.sif"));
    QCOMPARE(form->reopenCaption(2), folder.file("vis.sif"));
  }

  void aHeaderThatFailsLeavesNothingOpen_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("message");
    QTest::newRow("member is not a scan") << "[info]\nsign=sif container header\nnfiles=2\n[files]\nfile0=vis.sif\n"
                                             "file1=notes.sif\n[offset]\nx0=0\ny0=0\nx1=0\ny1=0\n"
                                          << "%1/notes.sif is not a Spectral Image file!";
    QTest::newRow("member missing") << "[info]\nsign=sif container header\nnfiles=2\n[files]\nfile0=vis.sif\n"
                                       "file1=gone.sif\n[offset]\nx0=0\ny0=0\nx1=0\ny1=0\n"
                                    << "";
    QTest::newRow("origin missing") << "[info]\nsign=sif container header\nnfiles=2\n[files]\nfile0=vis.sif\n"
                                       "file1=nir.sif\n[offset]\nx0=0\ny0=0\nx1=0\n"
                                    << "";
    QTest::newRow("wrong sign") << "[info]\nsign=something else\nnfiles=2\n" << "";
    QTest::newRow("no files") << "[info]\nsign=sif container header\nnfiles=0\n" << "";
  }

  void aHeaderThatFailsLeavesNothingOpen() {
    QFETCH(QString, header);
    QFETCH(QString, message);
    ScriptedUi ui;
    ProgramFolder folder;
    WriteMembers(folder, "vis.sif", "nir.sif");
    folder.Write("notes.sif", "not a scan\n");
    folder.Write("bad.sch", header.toStdString());
    auto form = MakeMainForm(folder);
    OpenAsContainer(*form, folder.file("bad.sch"));
    FlushDeletes();

    QCOMPARE(ImageWindows(*form).size(), 0);
    QCOMPARE(ContainerCount(*form), 0);
    // One error box: the member that did not open, or what is wrong with the header.
    QCOMPARE(ui.shown().size(), 1);
    QCOMPARE(ui.shown()[0].kind, MessageKind::Error);
    if (!message.isEmpty()) QCOMPARE(ui.shown()[0].text, message.arg(QString::fromStdString(folder.path().string())));
    // The member opened before the failing one entered the recent files when it closed again, nothing else did.
    QVERIFY(form->reopenCaption(2).isEmpty());
  }

  void exitDestroysContainersBeforeClosingTheWindows() {
    ScriptedUi ui;
    ProgramFolder folder;
    WriteMembers(folder, "vis.sif", "nir.sif");
    WriteHeader(folder, "pair.sch", {"vis.sif", "nir.sif"}, {4, 6, 2, 3});
    auto form = MakeMainForm(folder);
    OpenAsContainer(*form, folder.file("pair.sch"));
    QCOMPARE(ImageWindows(*form).size(), 2);
    ui.Reply(MessageReply::Yes);  // " Exit now from Orvalen? "
    QVERIFY(form->close());
    FlushDeletes();
    QCOMPARE(ImageWindows(*form).size(), 0);
    QCOMPARE(ContainerCount(*form), 0);
    QCOMPARE(ui.shown().size(), 1);
  }

  void joinDialogBuildsAndSavesAContainer() {
    ScriptedUi ui;
    ProgramFolder folder;
    WriteMembers(folder, "vis.sif", "nir.sif");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({folder.file("vis.sif"), folder.file("nir.sif")});
    auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 2);

    orv::ui::RegisterSifJoinWindow(*form);
    auto* dialog = qobject_cast<TSifJoinForm*>(form->ShowToolWindow(orv::ui::ToolWindow::SifJoin));
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QString("Acquisition Join"));
    auto* pages = Child<QTabWidget>(dialog, "joinPages");
    QCOMPARE(pages->tabText(0), QString("Select Images"));
    QCOMPARE(pages->tabText(1), QString("Set Offset"));
    auto* images = Child<QListWidget>(dialog, "imagesList");
    QCOMPARE(images->count(), 2);
    QCOMPARE(images->item(0)->text(), QString("vis.sif"));
    QCOMPARE(images->item(1)->text(), QString("nir.sif"));

    // Page 1: add both; adding one twice is refused.
    images->setCurrentRow(0);
    Child<QPushButton>(dialog, "addButton")->click();
    Child<QPushButton>(dialog, "addButton")->click();
    QCOMPARE(ui.texts(), QStringList{"Sif already in join list!"});
    images->setCurrentRow(1);
    Child<QPushButton>(dialog, "addButton")->click();
    QCOMPARE(Child<QListWidget>(dialog, "joinListSelect")->count(), 2);
    Shot("join-select.png");
    Child<QPushButton>(dialog, "nextButton")->click();
    QCOMPARE(pages->currentIndex(), 1);

    // Page 2: an entry shows its size and top-left point; "Set Top-Left" and a click on the image set the point.
    auto* entries = Child<QListWidget>(dialog, "joinListOffset");
    auto* setTopLeft = Child<QToolButton>(dialog, "setTopLeftButton");
    QCOMPARE(setTopLeft->text(), QString("Set Top-Left"));
    QCOMPARE(setTopLeft->toolTip(),
             QString("For each image, press button and then click the same top-left point on the image."));
    auto* size = Child<QLabel>(dialog, "imageSizeValue");
    auto* topLeft = Child<QLabel>(dialog, "topLeftValue");
    QCOMPARE(topLeft->text(), QString("---"));
    entries->setCurrentRow(0);
    QCOMPARE(size->text(), QString("20.00 x 15.00 [mm]\n40 x 30 [px]"));
    QCOMPARE(topLeft->text(), QString("X: 0 - Y: 0"));
    setTopLeft->click();
    QVERIFY(setTopLeft->isChecked());
    QCOMPARE(dialog->waitingForTopLeft(), windows[0]);
    const int rowsBefore = form->reflectanceGrid().rowCount();
    ClickPixel(*windows[0], 4, 6);
    QVERIFY(!setTopLeft->isChecked());
    QCOMPARE(dialog->waitingForTopLeft(), nullptr);
    QCOMPARE(topLeft->text(), QString("X: 4 - Y: 6"));
    QCOMPARE(form->reflectanceGrid().rowCount(), rowsBefore);  // no readout
    entries->setCurrentRow(1);
    QCOMPARE(size->text(), QString("18.00 x 15.00 [mm]\n24 x 20 [px]"));
    setTopLeft->click();
    Shot("join-offset.png");
    windows[1]->ReadPoint(2, 3);
    QCOMPARE(topLeft->text(), QString("X: 2 - Y: 3"));
    // Choosing another entry releases the button.
    setTopLeft->click();
    entries->setCurrentRow(0);
    QVERIFY(!setTopLeft->isChecked());
    QCOMPARE(dialog->waitingForTopLeft(), nullptr);

    // "Save union" without a union chosen, then "Join".
    ui.ClearShown();
    Child<QPushButton>(dialog, "saveUnionButton")->click();
    Child<QPushButton>(dialog, "joinButton")->click();
    QCOMPARE(ui.texts(), (QStringList{"Sif Union to save not selected!", "All sif joined!"}));
    QCOMPARE(ui.shown()[1].kind, MessageKind::Information);
    QCOMPARE(entries->count(), 0);
    auto* tree = Child<QTreeWidget>(dialog, "unionTree");
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("1) Sif Union "));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QString("vis.sif"));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QString("nir.sif"));

    // Joined windows cannot be joined again, nor fewer than two.
    ui.ClearShown();
    images->setCurrentRow(0);
    Child<QPushButton>(dialog, "addButton")->click();
    Child<QPushButton>(dialog, "joinButton")->click();
    QCOMPARE(ui.texts(), (QStringList{"Already joined sif!", "Cannot link less than 2 sif!"}));

    // The joined windows read the union as a container opened from a header with the same points would.
    WriteHeader(folder, "same.sch", {"vis.sif", "nir.sif"}, {4, 6, 2, 3});
    windows[0]->ReadPoint(9, 8);
    const orv::TextGrid& grid = form->reflectanceGrid().table();
    CheckUnionRow(grid, grid.rowCount() - 1, "vis.sif [x:4.50 - y:4.00]",
                  ExpectedUnionRow(folder / "same.sch", 0, 9, 8));

    // "Save union": the header with its members beside it, the windows renamed, the tree following.
    ui.ClearShown();
    tree->setCurrentItem(tree->topLevelItem(0));
    ui.AnswerSave(folder.file("out/union.txt"));
    std::filesystem::create_directory(folder / "out");
    Child<QPushButton>(dialog, "saveUnionButton")->click();
    QVERIFY2(ui.shown().isEmpty(), qPrintable(ui.texts().join("; ")));
    QCOMPARE(ui.saveRequests().back().filters, QStringList{"Sif Container Header (*.sch)"});
    QCOMPARE(ui.saveRequests().back().fileName, QString("Sif Union "));
    QVERIFY(folder.Exists("out/union.sch"));
    QVERIFY(folder.Exists("out/union0.sif"));
    QVERIFY(folder.Exists("out/union1.sif"));
    QCOMPARE(windows[0]->windowTitle(), QString("Image Reconstruction [union0.sif]"));
    QCOMPARE(windows[1]->windowTitle(), QString("Image Reconstruction [union1.sif]"));
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("1) union.sch"));
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QString("union0.sif"));
    Shot("join-tree.png");
    const auto header = folder.Read("out/union.sch");
    const std::string text(header.begin(), header.end());
    for (const char* line : {"sign=sif container header", "nfiles=2", "file0=union0.sif", "file1=union1.sif", "x0=4",
                             "y0=6", "x1=2", "y1=3"})
      QVERIFY2(text.find(line) != std::string::npos, line);
    // The saved container opens again to the same union.
    CheckUnionRow(grid, grid.rowCount() - 1, "vis.sif [x:4.50 - y:4.00]",
                  ExpectedUnionRow(folder / "out/union.sch", 0, 9, 8));

    // Closing a member ends the union: both windows close, the tree empties.
    windows[0]->close();
    FlushDeletes();
    QCOMPARE(ImageWindows(*form).size(), 0);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(images->count(), 0);
    dialog->close();
  }

  void aUnionSavedAgainUnderItsOwnNameKeepsItsMembers() {
    ScriptedUi ui;
    ProgramFolder folder;
    // File-backed members under the names the header's own name gives them.
    WriteMembers(folder, "pair0.sif", "pair1.sif", true);
    WriteHeader(folder, "pair.sch", {"pair0.sif", "pair1.sif"}, {4, 6, 2, 3});
    const auto member0 = folder.Read("pair0.sif");
    const auto member1 = folder.Read("pair1.sif");
    auto form = MakeMainForm(folder);
    OpenAsContainer(*form, folder.file("pair.sch"));
    const auto windows = ImageWindows(*form);
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows[0]->image()->onDisk());
    windows[0]->ReadPoint(9, 8);
    const orv::TextGrid& grid = form->reflectanceGrid().table();
    const std::vector<std::string> before = ExpectedUnionRow(folder / "pair.sch", 0, 9, 8);
    CheckUnionRow(grid, 1, "pair0.sif [x:4.50 - y:4.00]", before);

    orv::ui::RegisterSifJoinWindow(*form);
    auto* dialog = qobject_cast<TSifJoinForm*>(form->ShowToolWindow(orv::ui::ToolWindow::SifJoin));
    auto* tree = Child<QTreeWidget>(dialog, "unionTree");
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("1) pair.sch"));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QString("pair1.sif"));
    tree->setCurrentItem(tree->topLevelItem(0));

    // A folder that is not there: reported, nothing written, the windows keep their names.
    ui.AnswerSave(folder.file("missing/pair.sch"));
    Child<QPushButton>(dialog, "saveUnionButton")->click();
    QCOMPARE(ui.shown().size(), 1);
    QCOMPARE(ui.shown()[0].kind, MessageKind::Error);
    QVERIFY(!folder.Exists("missing"));
    QCOMPARE(windows[0]->windowTitle(), QString("Image Reconstruction [pair0.sif]"));

    // Saved again under its own name: each member already is its file and is not copied onto itself.
    ui.ClearShown();
    ui.AnswerSave(folder.file("pair.sch"));
    Child<QPushButton>(dialog, "saveUnionButton")->click();
    QVERIFY2(ui.shown().isEmpty(), qPrintable(ui.texts().join("; ")));
    QVERIFY(folder.Read("pair0.sif") == member0);
    QVERIFY(folder.Read("pair1.sif") == member1);
    windows[0]->ReadPoint(9, 8);
    CheckUnionRow(grid, 2, "pair0.sif [x:4.50 - y:4.00]", before);
    QCOMPARE(ExpectedUnionRow(folder / "pair.sch", 0, 9, 8), before);
    dialog->close();
  }
};

QTEST_MAIN(ImageContainerTest)
#include "image_container_test.moc"
