// The L*a*b* grid and the reflectance grid driven with the mouse, their popup commands, files and export.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "app_test_support.h"
#include "shell/grid_model.h"
#include "shell/ui/grid_panels.h"

using orv::LabTriple;
using orv::RowSelection;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::ui::GridPanel;
using orv::ui::MainForm;

namespace {

// Looks a child up by object name and aborts the run through qFatal when it is missing, so a
// renamed control fails at once instead of being dereferenced as null.
template <typename T>
T* Child(QObject* root, const QString& name) {
  T* child = root->findChild<T*>(name);
  if (child == nullptr) qFatal("no child %s", qPrintable(name));
  return child;
}

// Builds an evenly spaced wavelength list; for example, (400, 10, 31) gives 400, 410, … 700.
std::vector<double> Wavelengths(double first, double step, int count) {
  std::vector<double> w;
  for (int i = 0; i < count; ++i) w.push_back(first + step * i);
  return w;
}

// Reads column 0 of every row after the header row 0, which gives the row names in order.
QStringList Names(const orv::TextGrid& t) {
  QStringList names;
  for (int r = 1; r < t.rowCount(); ++r) names.append(QString::fromStdString(t.cell(r, 0)));
  return names;
}

}  // namespace

class GridsTest : public QObject {
  Q_OBJECT

  ScriptedUi* ui_ = nullptr;
  ProgramFolder* folder_ = nullptr;
  std::unique_ptr<MainForm> form_;

  // The point of a grid row (1-based, as the grid counts) in the view, in the column `column` of the values.
  static QPoint RowPoint(GridPanel* grid, int gridRow, int column = 0) {
    QTableView* view = grid->view();
    view->scrollTo(view->model()->index(gridRow - 1, column));
    return view->visualRect(view->model()->index(gridRow - 1, column)).center();
  }
  // Presses the left button on one row and releases it on another.
  static void Drag(GridPanel* grid, int pressRow, int releaseRow) {
    QWidget* cells = grid->view()->viewport();
    QTest::mousePress(cells, Qt::LeftButton, {}, RowPoint(grid, pressRow));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, RowPoint(grid, releaseRow));
  }
  // Names the rows r1, r2, … in the order given.
  void AddLabRows(std::initializer_list<LabTriple> rows) {
    int i = 0;
    for (const LabTriple& lab : rows) form_->AddLabRow(QString("r%1").arg(++i), lab);
  }
  QString Field(const char* name) { return Child<QLabel>(form_.get(), name)->text(); }

 private slots:
  void init() {
    ui_ = new ScriptedUi;
    folder_ = new ProgramFolder;
    form_ = MakeMainForm(*folder_);
  }

  // The form is reset first, so it goes before the folder and scripted UI it was built with.
  void cleanup() {
    form_.reset();
    delete folder_;
    delete ui_;
  }

  void labGridStartsWithItsHeader() {
    const orv::TextGrid& t = form_->labGrid().table();
    QCOMPARE(t.rowCount(), 1);
    QStringList header;
    for (int c = 0; c < t.columnCount(); ++c) header.append(QString::fromStdString(t.cell(0, c)));
    QCOMPARE(header, (QStringList{" Name", " L*", " a*", " b*", " std L", " std a", " std b"}));
    // The two grids' name columns have different fixed widths.
    QCOMPARE(form_->labGridPanel()->view()->verticalHeader()->width(), 52);
    QCOMPARE(form_->reflectanceGridPanel()->view()->verticalHeader()->width(), 140);
  }

  // Six rows with rows 2 to 4 selected: deleting them leaves r1, r5 and r6, and the view's row
  // count follows the table.
  void deletingRowsTwoToFourOfSix() {
    AddLabRows({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}});
    Drag(form_->labGridPanel(), 2, 4);
    Child<QAction>(form_.get(), "labDeleteRowsAction")->trigger();
    QCOMPARE(Names(form_->labGrid().table()), (QStringList{"r1", "r5", "r6"}));
    QCOMPARE(form_->labGridPanel()->view()->model()->rowCount(), 3);
  }

  // Each pass of the outer loop adds six more rows to both grids, so the second grid is tested
  // with twelve rows in each.
  void selectingBottomUpEqualsTopDown() {
    for (GridPanel* grid : std::initializer_list<GridPanel*>{form_->labGridPanel(), form_->reflectanceGridPanel()}) {
      for (int i = 0; i < 6; ++i) {
        form_->AddLabRow(QString("r%1").arg(i), {1, 2, 3});
        form_->AddReflectanceRow(QString("r%1").arg(i), QStringList{"0.5"});
      }
      Drag(grid, 2, 5);
      const RowSelection down = grid->selection();
      Drag(grid, 5, 2);
      QCOMPARE(grid->selection(), down);
      // Rows 2 to 5 inclusive are four rows, whichever end the drag starts from.
      QCOMPARE(down, (RowSelection{2, 5}));
      QCOMPARE(grid->view()->selectionModel()->selectedRows().size(), 4);
    }
  }

  void meanAndReferenceFromSelectedRows() {
    AddLabRows({{10, 1, -1}, {20, 2, -2}, {30, 3, -3}});
    // Trace: the mean of rows 1 to 3 is L* (10 + 20 + 30) / 3 = 20, a* 2 and b* -2, shown with two
    // decimals.
    Drag(form_->labGridPanel(), 1, 3);
    Child<QAction>(form_.get(), "labMeanAction")->trigger();
    QCOMPARE(Field("currentLValue"), QString("20.00"));
    QCOMPARE(Field("currentAValue"), QString("2.00"));
    QCOMPARE(Field("currentBValue"), QString("-2.00"));
    QVERIFY(form_->labGridPanel()->selection().empty());  // the selection is reset

    // Rows 2 and 3 give a reference of L* 25, a* 2.5 and b* -2.5.
    Drag(form_->labGridPanel(), 3, 2);
    Child<QAction>(form_.get(), "labSetReferenceAction")->trigger();
    QCOMPARE(Field("referenceLValue"), QString("25.00"));
    QCOMPARE(Field("referenceAValue"), QString("2.50"));
    QCOMPARE(Field("referenceBValue"), QString("-2.50"));
    QCOMPARE(form_->referenceLab().L, 25.0f);
    QAbstractItemModel* model = form_->labGridPanel()->view()->model();
    // After the reference is set, cells of model rows 1 and 2 (grid rows 2 and 3) are coloured, in
    // any column, while model row 0 has no background.
    const QColor blue(166, 202, 240);
    QCOMPARE(model->index(0, 0).data(Qt::BackgroundRole), QVariant());
    QCOMPARE(model->index(1, 2).data(Qt::BackgroundRole).value<QColor>(), blue);
    QCOMPARE(model->index(2, 5).data(Qt::BackgroundRole).value<QColor>(), blue);
    // The hint over a row is its name.
    QCOMPARE(model->index(1, 3).data(Qt::ToolTipRole).toString(), QString("r2"));
  }

  // Trace: the first row is 53, 4, 0 against 0, 0, 0, so ΔE = sqrt(53² + 4²) = sqrt(2825) ≈ 53.15.
  void pressingADataRowShowsItsDifferenceToTheReference() {
    AddLabRows({{53, 4, 0}, {50, 0, 0}});
    QTest::mousePress(form_->labGridPanel()->view()->viewport(), Qt::LeftButton, {},
                      RowPoint(form_->labGridPanel(), 1));
    QCOMPARE(Field("deltaEValue"), QString("53.15"));  // no reference yet: against 0, 0, 0
    QTest::mouseRelease(form_->labGridPanel()->view()->viewport(), Qt::LeftButton, {},
                        RowPoint(form_->labGridPanel(), 1));

    Child<QLineEdit>(form_.get(), "referenceLEdit")->setText("50");
    Child<QLineEdit>(form_.get(), "referenceAEdit")->setText("0");
    Child<QLineEdit>(form_.get(), "referenceBEdit")->setText("0");
    Child<QPushButton>(form_.get(), "setReferenceButton")->click();
    // A typed reference is shown as typed, "50", not formatted to two decimals like a computed
    // one.
    QCOMPARE(Field("referenceLValue"), QString("50"));
    // A press on the row's name works as well as on its values.
    QWidget* names = form_->labGridPanel()->view()->verticalHeader()->viewport();
    // Five pixels below the top of the first header section, x 10, falls on the first row's name.
    const int y = form_->labGridPanel()->view()->verticalHeader()->sectionViewportPosition(0) + 5;
    QTest::mousePress(names, Qt::LeftButton, {}, QPoint(10, y));
    QTest::mouseRelease(names, Qt::LeftButton, {}, QPoint(10, y));
    // Against the reference 50, 0, 0: sqrt(3² + 4²) = 5.00.
    QCOMPARE(Field("deltaEValue"), QString("5.00"));
  }

  // A decimal comma is not accepted. The error names the text in quotes, and the reference keeps
  // its earlier 0.00.
  void aTypedReferenceThatIsNoNumberChangesNothing() {
    Child<QLineEdit>(form_.get(), "referenceLEdit")->setText("50");
    Child<QLineEdit>(form_.get(), "referenceAEdit")->setText("1,5");
    Child<QLineEdit>(form_.get(), "referenceBEdit")->setText("0");
    Child<QPushButton>(form_.get(), "setReferenceButton")->click();
    QCOMPARE(ui_->texts(), QStringList{"'1,5' is not a valid floating point value"});
    QCOMPARE(Field("referenceLValue"), QString("0.00"));
    QCOMPARE(form_->referenceLab().L, 0.0f);
  }

  void datFileRowsAreAppendedUntilABadLine() {
    form_->AddLabRow("earlier", {1, 2, 3});
    folder_->Write("samples.dat",
                   "Name\tL*\ta*\tb*\tstd L\tstd a\tstd b\r\n"
                   "first\t50.126 -1 2 0.5 0.25 0.125\r\n"
                   "second\t60 1 -2 0 0 0\r\n"
                   "broken\t70 x 1 0 0 0\r\n"
                   "never\t80 0 0 0 0 0\r\n");
    ui_->AnswerOpen({folder_->file("samples.dat")});
    Child<QPushButton>(form_.get(), "labOpenButton")->click();
    const orv::TextGrid& t = form_->labGrid().table();
    QCOMPARE(Names(t), (QStringList{"earlier", "first ", "second "}));
    // 50.126 and 0.125 are rounded to two decimals, giving 50.13 and 0.13.
    QCOMPARE(QString::fromStdString(t.cell(2, 1)), QString("50.13"));
    QCOMPARE(QString::fromStdString(t.cell(2, 6)), QString("0.13"));
    QCOMPARE(ui_->shown().size(), 1);
    QCOMPARE(ui_->shown().front().kind, orv::ui::MessageKind::Error);
    QVERIFY(ui_->shown().front().text.contains("Line 4"));
    QCOMPARE(ui_->openRequests().front().filters, (QStringList{"file *.dat (*.dat)", "any file (*)"}));
  }

  // The title line is skipped and the two pixel lines become rows after the header, three rows in
  // all. Each 0.1234567 is shown with five decimals, and column 31 holds the 31st value because
  // column 0 is the name.
  void da2FileRowsCarryTheSamplingCount() {
    std::string line = "pixel\t";
    for (int i = 0; i < 31; ++i) line += "0.1234567 ";
    folder_->Write("spectra.da2", "title\n" + line + "\n" + line + "\n");
    ui_->AnswerOpen({folder_->file("spectra.da2")});
    Child<QPushButton>(form_.get(), "reflectanceOpenButton")->click();
    QVERIFY(ui_->shown().isEmpty());
    const orv::TextGrid& t = form_->reflectanceGrid().table();
    QCOMPARE(t.rowCount(), 3);
    QCOMPARE(QString::fromStdString(t.cell(1, 31)), QString("0.12346"));
    QCOMPARE(ui_->openRequests().front().filters, (QStringList{"file *.da2 (*.da2)", "any file (*)"}));
  }

  // Table order is the first wavelength row as header, row a, the second wavelength row and row b.
  // Model row 1, the second wavelength row, is painted grey, while model row 0, row a, is not.
  void clearAllAfterTwoWavelengthRowsKeepsTheSecond() {
    form_->AddWavelengthRow(Wavelengths(400, 10, 31));
    form_->AddReflectanceRow("a", QStringList{"0.1"});
    form_->AddWavelengthRow(Wavelengths(400, 5, 61));
    form_->AddReflectanceRow("b", QStringList{"0.2"});
    QAbstractItemModel* model = form_->reflectanceGridPanel()->view()->model();
    QCOMPARE(model->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(128, 128, 128));
    QCOMPARE(model->index(0, 3).data(Qt::BackgroundRole), QVariant());

    // Clearing keeps only the last wavelength row as the header, so column 2 is 405.00, the second
    // value of the 5 nm step. The view's column 1 shows the same value, because names sit in the
    // vertical header.
    Child<QPushButton>(form_.get(), "reflectanceClearButton")->click();
    const orv::TextGrid& t = form_->reflectanceGrid().table();
    QCOMPARE(t.rowCount(), 1);
    QCOMPARE(QString::fromStdString(t.cell(0, 0)), QString(" Name\\Wl"));
    QCOMPARE(QString::fromStdString(t.cell(0, 2)), QString("405.00"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("405.00"));
    // After the clear, the 5 nm set needs no new wavelength row, because it is the current header.
    QVERIFY(!form_->WavelengthRowNeeded(Wavelengths(400, 5, 61)));

    Child<QPushButton>(form_.get(), "labClearButton")->click();
    QCOMPARE(form_->labGrid().rowCount(), 1);
  }

  void aNewWavelengthRowOnlyWhenTheWavelengthsChange() {
    // The first set fills the header row rather than adding one. An identical set adds nothing,
    // and only a changed set adds a row, giving header, a and the new wavelength row.
    QVERIFY(form_->AddWavelengthRowIfNeeded(Wavelengths(400, 10, 31)));
    QVERIFY(!form_->AddWavelengthRowIfNeeded(Wavelengths(400, 10, 31)));
    form_->AddReflectanceRow("a", std::vector<float>{0.12345f, 1.0f});
    QVERIFY(form_->AddWavelengthRowIfNeeded(Wavelengths(400, 10, 61)));
    QCOMPARE(form_->reflectanceGrid().rowCount(), 3);
    // Float values are shown with three decimals, unlike the five used for text loaded from a .da2
    // file.
    QCOMPARE(QString::fromStdString(form_->reflectanceGrid().table().cell(1, 1)), QString("0.123"));
  }

  // The workbook is unpacked with Python's zipfile module so that its XML parts can be searched as
  // text. The test is skipped when python3 is not on the path.
  void exportWritesTheHeaderAndTheSelectedRows() {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) QSKIP("no python3 to unpack the workbook");
    form_->AddWavelengthRow(Wavelengths(400, 10, 31));
    form_->AddReflectanceRow("first row", QStringList{"0.101"});
    form_->AddReflectanceRow("second row", QStringList{"0.202", "0.303"});
    form_->AddReflectanceRow("third row", QStringList{"0.404"});
    // Dragging from row 3 up to row 2 selects grid rows 2 and 3; row 1 is left out.
    Drag(form_->reflectanceGridPanel(), 3, 2);
    QTemporaryDir out;
    const QString path = out.filePath("export.xlsx");
    ui_->AnswerSave(path);
    Child<QAction>(form_.get(), "reflectanceExportAction")->trigger();
    QVERIFY2(ui_->shown().isEmpty(), qPrintable(ui_->texts().join('\n')));
    QCOMPARE(ui_->openedWithDesktop(), QStringList{path});
    QVERIFY(QFile::exists(path));

    QProcess unzip;
    unzip.start(python, {"-m", "zipfile", "-e", path, out.filePath("x")});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);
    auto read = [&](const QString& name) {
      QFile f(out.filePath("x/" + name));
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QVERIFY(read("xl/workbook.xml").contains(R"(name="Import data from Orvix")"));
    const QString sheet = read("xl/worksheets/sheet1.xml");
    const QString strings = read("xl/sharedStrings.xml");
    // Row 1: the wavelength row, as numbers; rows 2 and 3: grid rows 2 and 3; nothing of grid row 1.
    QVERIFY(sheet.contains("<v>400</v>"));
    QVERIFY(sheet.contains("<v>0.202</v>"));
    QVERIFY(sheet.contains("<v>0.404</v>"));
    QVERIFY(!sheet.contains("<v>0.101</v>"));
    // A3 present and A4 absent mean the sheet has exactly the header and two data rows.
    QVERIFY(sheet.contains(R"(r="A3")"));
    QVERIFY(!sheet.contains(R"(r="A4")"));
    QVERIFY(strings.contains("second row") && strings.contains("third row") && !strings.contains("first row"));
    QVERIFY(read("xl/styles.xml").contains("<b/>"));
    QVERIFY(read("xl/styles.xml").contains(R"(vertical="center")"));
  }

  // SetDesktopOpens(false) makes the desktop hand-off fail. The file stays written, and a single
  // warning names it with native separators.
  void anExportNoProgramOpensNamesTheSavedFile() {
    form_->AddReflectanceRow("row", QStringList{"0.5"});
    Drag(form_->reflectanceGridPanel(), 1, 1);
    QTemporaryDir out;
    const QString path = out.filePath("kept.xlsx");
    ui_->AnswerSave(path);
    ui_->SetDesktopOpens(false);
    Child<QAction>(form_.get(), "reflectanceExportAction")->trigger();
    QVERIFY(QFile::exists(path));
    QCOMPARE(ui_->shown().size(), 1);
    QCOMPARE(ui_->shown().front().kind, orv::ui::MessageKind::Warning);
    QCOMPARE(ui_->shown().front().text,
             "The table was saved to " + QDir::toNativeSeparators(path) + ", but no program is set up to open it.");
  }

  // No save answer is scripted, so the save dialog is treated as cancelled and neither a desktop
  // open nor a message follows.
  void aCancelledExportWritesNothing() {
    form_->AddReflectanceRow("row", QStringList{"0.5"});
    Child<QAction>(form_.get(), "reflectanceExportAction")->trigger();
    QVERIFY(ui_->openedWithDesktop().isEmpty());
    QVERIFY(ui_->shown().isEmpty());
  }
};

QTEST_MAIN(GridsTest)
#include "shell_grids_test.moc"
