// "Sif to Tif Converter": opened from the Tools menu of a "tarvik" system, the start button's states, real
// conversions with the progress bar at 0, 10 and 20 and the time left, the error boxes, the end state, and a
// window closed while it converts.
//
// With ORVALEN_SCREENSHOT_DIR set, the mid-run state is saved there as sif-converter-running.png.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app_test_support.h"
#include "image/lab_sif_util.h"
#include "image/sif_lab_to_tif.h"
#include "image/ui/sif_converter_form.h"
#include "shell/ui/tool_windows.h"
#include "sif/sif_test_util.h"

using orv::test::LabSifBytes;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::ui::MessageKind;
using orv::ui::TSifConverterForm;

namespace {

// Full path of a file in the test folder, as the scripted dialogs hand it back; the form's edits
// show only the name part.
QString Path(const ProgramFolder& folder, const std::string& name) { return folder.file(name); }

// Writes a synthetic Lab Sif of the given shape into the folder; fields left out of the shape keep
// LabSifShape's defaults.
void WriteLab(const ProgramFolder& folder, const std::string& name, const orv::test::LabSifShape& shape) {
  orv::test::WriteBytes(folder / name, LabSifBytes(shape));
}

// Looks a button up by object name; every caller dereferences the result at once, so these names
// must match the form's object names.
QPushButton* Button(TSifConverterForm& w, const char* name) { return w.findChild<QPushButton*>(name); }

// Chooses both files through the "..." buttons.
void Choose(TSifConverterForm& w, ScriptedUi& ui, const QString& input, const QString& output) {
  // Each answer is queued before its click, because the browse button asks the scripted UI while
  // the click runs; a click with nothing queued is taken as a cancelled dialog.
  ui.AnswerOpen({input});
  Button(w, "inputBrowseButton")->click();
  ui.AnswerSave(output);
  Button(w, "outputBrowseButton")->click();
}

// The resting state: start enabled, label hidden, bar at its minimum, timer off, default cursor.
void VerifyResting(TSifConverterForm& w) {
  // Checked after every conversion, whether it succeeded or failed, so the end state is the same
  // for both.
  QVERIFY(!w.running());
  QVERIFY(Button(w, "startButton")->isEnabled());
  QVERIFY(!w.findChild<QLabel*>("timeLeftLabel")->isVisible());
  auto* bar = w.findChild<QProgressBar*>("progressBar");
  // Compared with the bar's own minimum rather than a literal, because the range is set from the
  // input's line count.
  QCOMPARE(bar->value(), bar->minimum());
  QVERIFY(!w.findChild<QTimer*>("timeLeftTimer")->isActive());
  QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace

class SifConverterTest : public QObject {
  Q_OBJECT

 private slots:
  void openedFromToolsOnTarvikOnly() {
    // One pass with a "tarvik" system config and one without it; without it the action still
    // exists but is hidden, and the pass stops there without triggering it.
    for (const bool tarvik : {true, false}) {
      ScriptedUi ui;
      ProgramFolder folder;
      if (tarvik) folder.WriteSystemConfig("tarvik");
      auto form = MakeMainForm(folder);
      orv::ui::RegisterToolWindows(*form);
      auto* action = form->findChild<QAction*>("sifLabToTifLabAction");
      QVERIFY(action != nullptr);
      QCOMPARE(action->text(), QString("Sif Lab -> Tif Lab"));
      QCOMPARE(action->isVisible(), tarvik);
      if (!tarvik) continue;
      action->trigger();
      auto* w = form->findChild<TSifConverterForm*>();
      QVERIFY(w != nullptr);
      QVERIFY(w->isVisible());
      QCOMPARE(w->windowTitle(), QString("Sif to Tif Converter"));
      QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
      QCOMPARE(w->parentWidget(), form.get());
      // Equal minimum and maximum sizes mean the window cannot be resized.
      QCOMPARE(w->minimumSize(), w->maximumSize());  // fixed border
      w->close();
      // Triggering again after close shows the same instance; a child count of 1 proves no second
      // form was created.
      action->trigger();  // the same window again
      QCOMPARE(form->findChildren<TSifConverterForm*>().size(), 1);
      QVERIFY(w->isVisible());
    }
  }

  void startNeedsBothFiles() {
    ScriptedUi ui;
    ProgramFolder folder(false);
    WriteLab(folder, "in.sif", {.lines = 3, .samples = 4});
    TSifConverterForm w;
    w.show();
    QPushButton* start = Button(w, "startButton");
    // Neither file is chosen yet.
    QVERIFY(!start->isEnabled());
    QVERIFY(!w.findChild<QLabel*>("timeLeftLabel")->isVisible());

    ui.AnswerOpen({Path(folder, "in.sif")});
    Button(w, "inputBrowseButton")->click();
    QCOMPARE(ui.openRequests().back().filters, QStringList{"Sif L*a*b* file (*.sif)"});
    // The edit holds only the file name, while inputPath keeps the full path used for the
    // conversion.
    QCOMPARE(w.findChild<QLineEdit*>("inputEdit")->text(), QString("in.sif"));  // the name only
    QCOMPARE(w.inputPath(), Path(folder, "in.sif"));
    QVERIFY(!start->isEnabled());

    // No save answer is queued, so the dialog is cancelled and the output stays unset.
    Button(w, "outputBrowseButton")->click();  // cancelled: nothing changes
    QVERIFY(!start->isEnabled());
    ui.AnswerSave(Path(folder, "out.tif"));
    Button(w, "outputBrowseButton")->click();
    QCOMPARE(ui.saveRequests().back().filters, QStringList{"Tif L*a*b* File (*.tif)"});
    QCOMPARE(ui.saveRequests().back().defaultSuffix, QString("tif"));
    QCOMPARE(w.findChild<QLineEdit*>("outputEdit")->text(), QString("out.tif"));
    QVERIFY(start->isEnabled());
    // The input path can only be set through the browse button.
    QVERIFY(w.findChild<QLineEdit*>("inputEdit")->isReadOnly());

    // An input that has gone since it was chosen: nothing happens, no message.
    std::filesystem::remove(folder / "in.sif");
    start->click();
    // The input check at start is silent: the form does not enter the running state and shows no
    // box.
    QVERIFY(!w.running());
    QVERIFY(ui.shown().isEmpty());
  }

  // 25 lines: the bar goes to 0, 10 and 20 of 25 and back to its minimum; the TIFF is the converter's.
  void realConversionMovesTheBar() {
    ScriptedUi ui;
    ProgramFolder folder(false);
    WriteLab(folder, "in.sif", {.lines = 25, .samples = 40});
    TSifConverterForm w;
    w.show();
    Choose(w, ui, Path(folder, "in.sif"), Path(folder, "out.tif"));
    auto* bar = w.findChild<QProgressBar*>("progressBar");
    QList<int> values;
    QList<int> maxima;
    // Records each bar value together with the maximum at that moment, so the range is seen to be
    // set to the line count before the first move.
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
      values << v;
      maxima << bar->maximum();
    });
    QSignalSpy ended(&w, &TSifConverterForm::conversionEnded);
    Button(w, "startButton")->click();
    QVERIFY(w.running());
    QVERIFY(!Button(w, "startButton")->isEnabled());  // also while it runs
    QVERIFY(w.findChild<QLabel*>("timeLeftLabel")->isVisible());
    QCOMPARE(w.findChild<QLabel*>("timeLeftLabel")->text(), QString("Converting... Time left: "));
    QVERIFY(w.findChild<QTimer*>("timeLeftTimer")->isActive());
    QCOMPARE(w.findChild<QTimer*>("timeLeftTimer")->interval(), 1000);
    QCOMPARE(w.cursor().shape(), Qt::WaitCursor);
    QVERIFY(ended.wait(20000));
    // The signal's first argument is the success flag.
    QCOMPARE(ended.front().front().toBool(), true);
    // With 25 lines the bar moves in steps of ten lines, to 0, 10 and 20; it does not stop at 25
    // but goes straight back to 0 at the end.
    QCOMPARE(values, (QList<int>{0, 10, 20, 0}));
    QCOMPARE(maxima, (QList<int>{25, 25, 25, 25}));
    VerifyResting(w);
    QVERIFY(ui.shown().isEmpty());
    // The core converter is run directly into core.tif; the form's output has to match it byte for
    // byte.
    QVERIFY(orv::ConvertSifLabToTif(folder / "in.sif", folder / "core.tif").ok);
    QCOMPARE(folder.Read("out.tif"), folder.Read("core.tif"));

    // Started again on the same files: the same file once more.
    values.clear();
    Button(w, "startButton")->click();
    // The spy already holds one emission, and wait() returns only on a new one.
    QVERIFY(ended.wait(20000));
    QCOMPARE(values, (QList<int>{0, 10, 20, 0}));
    QCOMPARE(folder.Read("out.tif"), folder.Read("core.tif"));
  }

  // A conversion long enough to watch: the time left appears once the bar has moved.
  void timeLeftWhileRunning() {
    ScriptedUi ui;
    ProgramFolder folder(false);
    // 4000 x 1500 gives the bar a chance to move before the end; on a fast machine the end can
    // come first, and the else branch then only warns.
    WriteLab(folder, "big.sif", {.lines = 4000, .samples = 1500});
    TSifConverterForm w;
    w.show();
    Choose(w, ui, Path(folder, "big.sif"), Path(folder, "big.tif"));
    QSignalSpy ended(&w, &TSifConverterForm::conversionEnded);
    auto* bar = w.findChild<QProgressBar*>("progressBar");
    auto* label = w.findChild<QLabel*>("timeLeftLabel");
    Button(w, "startButton")->click();
    // QTRY keeps the event loop running, so the worker's progress reaches the bar while this
    // polls.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0 || !ended.isEmpty(), 20000);
    if (ended.isEmpty()) {
      // The maximum has to be the line count.
      QCOMPARE(bar->maximum(), 4000);
      // The timer slot is called by hand instead of waiting up to its one-second interval.
      w.TimerTick();
      // Hours, then two-digit minutes and two-digit seconds, for example "Converting... Time left:
      // 0h 01m 07".
      QVERIFY2(QRegularExpression("^Converting\\.\\.\\. Time left: \\d+h \\d\\dm \\d\\d$")
                   .match(label->text())
                   .hasMatch(),
               qPrintable(label->text()));
      const QByteArray dir = qgetenv("ORVALEN_SCREENSHOT_DIR");
      if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/sif-converter-running.png");
    } else {
      qWarning("the conversion ended before the bar moved: the time left was not seen");
    }
    // A longer timeout for the end of the large conversion.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
    QCOMPARE(ended.back().front().toBool(), true);
    VerifyResting(w);
  }

  void errorsShowTheirBoxAndWriteNothing() {
    ProgramFolder folder(false);
    // Four bad inputs: data type 0, another magic string, 300 bands, and a valid file cut 12 bytes
    // short.
    WriteLab(folder, "counts.sif", {.lines = 5, .samples = 6, .dataType = 0});
    WriteLab(folder, "v15.sif", {.lines = 5, .samples = 6, .magic = "QX1.5.MD"});
    WriteLab(folder, "bands.sif", {.lines = 5, .samples = 6, .bands = 300});
    auto cut = LabSifBytes({.lines = 5, .samples = 6});
    // need is the full size; the expected truncation message is built from the name, that size and
    // the 12-bytes-shorter size actually present.
    const std::uint64_t need = cut.size();
    cut.resize(cut.size() - 12);
    orv::test::WriteBytes(folder / "cut.sif", cut);
    const QList<QPair<std::string, QString>> cases{
        {"counts.sif", "Not a Sif Lab File!"},
        {"v15.sif", "Error in Sif Version!"},
        {"bands.sif", "Error reading image information!"},
        {"cut.sif", QString::fromStdString(orv::TruncatedSifMessage("cut.sif", need, need - 12))},
    };
    for (const auto& [file, text] : cases) {
      ScriptedUi ui;
      // A fresh form and scripted UI for each case, so the shown list holds only that case's box.
      TSifConverterForm w;
      w.show();
      Choose(w, ui, Path(folder, file), Path(folder, "out.tif"));
      QSignalSpy ended(&w, &TSifConverterForm::conversionEnded);
      Button(w, "startButton")->click();
      QVERIFY(ended.wait(20000));
      QCOMPARE(ended.front().front().toBool(), false);
      QCOMPARE(ui.shown().size(), 1);
      QCOMPARE(ui.shown().front().kind, MessageKind::Error);
      QCOMPARE(ui.shown().front().buttons, orv::ui::MessageButtons::Ok);
      QCOMPARE(ui.shown().front().text, text);
      VerifyResting(w);
      // Every case uses the same out.tif, so a file left behind by one failure would also break
      // the later cases.
      QVERIFY(!folder.Exists("out.tif"));
    }
  }

  // The window goes while it converts: the worker stops, nothing is written, nothing is left beside it.
  void closedWhileRunningWritesNothing() {
    ScriptedUi ui;
    ProgramFolder folder(false);
    WriteLab(folder, "big.sif", {.lines = 3000, .samples = 1000});
    // Kept in a unique_ptr so the form can be destroyed while its worker is still running.
    auto w = std::make_unique<TSifConverterForm>();
    w->show();
    Choose(*w, ui, Path(folder, "big.sif"), Path(folder, "big.tif"));
    Button(*w, "startButton")->click();
    // The form is destroyed right after start, while the conversion of the large file runs.
    w.reset();
    // Gives any late output a moment to appear before the folder is listed.
    QTest::qWait(50);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.push_back(e.path().filename());
    // Only big.sif is left in the folder: no big.tif and no other file next to it.
    QCOMPARE(names.size(), std::size_t{1});
    QVERIFY(ui.shown().isEmpty());
  }
};

// Creates the application and runs every private slot of the test class.
QTEST_MAIN(SifConverterTest)
#include "sif_converter_test.moc"
