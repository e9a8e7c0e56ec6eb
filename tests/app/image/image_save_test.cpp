// The image window's "&Save": the file types per system, the questions, the status texts, the saved state and
// title, and the files each type writes.
#include <QAction>
#include <QTest>

#include "app_test_support.h"
#include "common/le_io.h"
#include "image/export_file.h"
#include "image_test_files.h"
#include "sif/spectral_image.h"

using orv::test::ImageWindows;
using orv::test::MakeMainForm;
using orv::test::ProgramFolder;
using orv::test::ScriptedUi;
using orv::test::WriteScan;
using orv::ui::MessageKind;
using orv::ui::MessageReply;
using orv::ui::TImageForm;

namespace {

// Triggers the action by its object name, which works although the action is hidden in this
// edition, so the name must stay "saveAction".
void Save(TImageForm& w) { w.findChild<QAction*>("saveAction")->trigger(); }

using orv::test::SmallScanOptions;

}  // namespace

// Each slot builds its own ScriptedUi and ProgramFolder, so no dialog answers, replies or files
// carry from one slot into the next.
class ImageSaveTest : public QObject {
  Q_OBJECT

 private slots:
  // The filter list depends on the system config: no config gives six types ending with the two
  // ENVI entries, "tarvik" with hack400=1 adds "Tif Lab b-correct", and hack400=0 gives only the
  // four common types. filterIndex 1 is the first entry, Spectral Image.
  void fileTypesFollowTheSystem() {
    struct Case {
      std::string config;
      QStringList filters;
    };
    const QStringList four{"Spectral Image (*.sif)", "Bitmap File (*.bmp)", "Tif RGB File (*.tif)",
                           "Tif Lab File (*.tif)"};
    const QList<Case> cases{
        {"", four + QStringList{"ENVI Spectral Image (*.hdr)", "ENVI Reflectance (*.hdr)"}},
        {"tarvik", four + QStringList{"Tif Lab b-correct (*.tif)"}},
        {"tarvik-off", four},
    };
    for (const Case& c : cases) {
      ScriptedUi ui;
      ProgramFolder folder;
      // The empty case writes no config file at all, so the six-filter list is what a folder
      // without one produces.
      if (c.config == "tarvik") folder.WriteSystemConfig("tarvik", "hack400=1\n");
      if (c.config == "tarvik-off") folder.WriteSystemConfig("tarvik", "hack400=0\n");
      auto form = MakeMainForm(folder);
      form->OpenCommandLineFiles({WriteScan(folder, "scan.sif", SmallScanOptions())});
      TImageForm* w = ImageWindows(*form).front();
      QVERIFY(!w->findChild<QAction*>("saveAction")->isVisible());  // built, not shown in this edition
      // No AnswerSave is queued, so the request is recorded but no file is chosen.
      Save(*w);  // the dialog is cancelled: nothing happens
      QCOMPARE(ui.saveRequests().size(), 1);
      QCOMPARE(ui.saveRequests().front().filters, c.filters);
      QCOMPARE(ui.saveRequests().front().filterIndex, 1);
      QVERIFY(ui.shown().isEmpty());
    }
  }

  // Spectral Image: the extension question (case counts), the status while saving, then the window's new name.
  void spectralImageNameQuestionStatusAndTitle() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({WriteScan(folder, "scan.sif", SmallScanOptions())});
    TImageForm* w = ImageWindows(*form).front();
    QString statusDuringQuestion;
    // The callback captures the status at the moment the question appears, to show that "Saving
    // file....." is set before asking and reset to "Ready!" after.
    ui.onShow = [&](const ScriptedUi::Shown&) { statusDuringQuestion = form->statusText(); };

    // ".SIF" differs from ".sif" only in case, yet the question is still asked, and the queued No
    // keeps the name as typed.
    ui.AnswerSave(folder.file("kept.SIF"), 1);
    ui.Reply(MessageReply::No);
    Save(*w);
    QCOMPARE(ui.texts(), QStringList{"Change extension .SIF to .sif?"});
    QCOMPARE(ui.shown().front().kind, MessageKind::Confirmation);
    QCOMPARE(statusDuringQuestion, QString("Saving file....."));
    QCOMPARE(form->statusText(), QString("Ready!"));
    QVERIFY(folder.Exists("kept.SIF"));
    QVERIFY(!folder.Exists("kept.sif"));
    QCOMPARE(w->windowTitle(), QString("Image Reconstruction [kept.SIF]"));
    QCOMPARE(w->fileName(), folder.file("kept.SIF"));
    QVERIFY(w->saved());
    // An unchanged scan saved as Spectral Image is written byte for byte like its source.
    QCOMPARE(folder.Read("kept.SIF"), folder.Read("scan.sif"));

    ui.ClearShown();
    ui.AnswerSave(folder.file("changed.tif"), 1);
    ui.Reply(MessageReply::Yes);
    Save(*w);
    QCOMPARE(ui.texts(), QStringList{"Change extension .tif to .sif?"});
    QVERIFY(folder.Exists("changed.sif"));
    QVERIFY(!folder.Exists("changed.tif"));
    QCOMPARE(w->windowTitle(), QString("Image Reconstruction [changed.sif]"));

    // A failed save: the message, and the window keeps its name and state.
    ui.ClearShown();
    // The window is marked unsaved first, so the check below shows that a failed save leaves that
    // state alone; it is set back afterwards.
    w->SetSaved(false);
    // The folder "no" does not exist, so the file cannot be created.
    ui.AnswerSave(folder.file("no/where.sif"), 1);
    Save(*w);
    QCOMPARE(ui.texts(), QStringList{"Cannot create file " + folder.file("no/where.sif")});
    QCOMPARE(ui.shown().front().kind, MessageKind::Error);
    QCOMPARE(w->windowTitle(), QString("Image Reconstruction [changed.sif]"));
    QVERIFY(!w->saved());
    QCOMPARE(form->statusText(), QString("Ready!"));
    w->SetSaved(true);
  }

  // A file-backed image that was never saved reads from a temporary data file: the saved file takes its place and the
  // temporary one goes. One that was saved goes on reading its own file.
  void fileBackedImageMovesToTheSavedFile() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    // The second option makes the scan file-backed, as the slot's comment describes.
    form->OpenCommandLineFiles({WriteScan(folder, "temp.sif", SmallScanOptions(false, true))});
    TImageForm* w = ImageWindows(*form).front();
    const std::vector<std::uint8_t> bytes = folder.Read("temp.sif");

    // The window starts as saved, so this save only writes a copy: the title follows the new file,
    // but the data file stays temp.sif.
    ui.AnswerSave(folder.file("copy.sif"), 1);
    Save(*w);
    QVERIFY(ui.shown().isEmpty());
    QCOMPARE(folder.Read("copy.sif"), bytes);
    QVERIFY(folder.Exists("temp.sif"));
    QCOMPARE(w->fileName(), folder.file("temp.sif"));
    QCOMPARE(w->windowTitle(), QString("Image Reconstruction [copy.sif]"));

    // Once marked unsaved, the next save moves the data: temp.sif is removed and both fileName and
    // the image's source path switch to final.sif.
    w->SetSaved(false);
    ui.AnswerSave(folder.file("final.sif"), 1);
    Save(*w);
    QVERIFY(ui.shown().isEmpty());
    QVERIFY(!folder.Exists("temp.sif"));
    QCOMPARE(folder.Read("final.sif"), bytes);
    QCOMPARE(w->fileName(), folder.file("final.sif"));
    QCOMPARE(QString::fromStdString(w->image()->sourcePath().string()), folder.file("final.sif"));
    QVERIFY(w->saved());
    // Reading a spectrum of 31 floats at (5, 5) after temp.sif is gone shows that the image really
    // reads from the new file.
    std::vector<float> spectrum(31);
    bool over = false;
    QVERIFY(w->image()->ReadSpectrum(5, 5, spectrum, over));
  }

  void otherTypesKeepTheWindowAsItIs() {
    ScriptedUi ui;
    ProgramFolder folder;
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles(
        {WriteScan(folder, "scan.sif", SmallScanOptions()), WriteScan(folder, "lab.sif", SmallScanOptions(true))});
    TImageForm* w = ImageWindows(*form).front();
    TImageForm* lab = ImageWindows(*form).back();
    const QString title = w->windowTitle();

    // Bitmap of the control's current size; TIFFs; ENVI with its files.
    ui.AnswerSave(folder.file("pic.x"), 2);
    ui.AnswerSave(folder.file("rgb.x"), 3);
    ui.AnswerSave(folder.file("lab.x"), 4);
    ui.AnswerSave(folder.file("cube.hdr"), 5);
    ui.AnswerSave(folder.file("refl.hdr"), 6);
    for (int i = 0; i < 5; ++i) Save(*w);
    QVERIFY(ui.shown().isEmpty());
    const std::vector<std::uint8_t> bmp = folder.Read("pic.bmp");
    // A BMP header is 54 bytes, with width at offset 18 and height at offset 22 as little-endian
    // int32. Rows of 3 bytes per pixel are padded to 4, so a width of 10 gives (30 + 3) / 4 * 4 =
    // 32 bytes per row.
    QVERIFY(bmp.size() > 54);
    const std::span<const std::uint8_t> b(bmp);
    QCOMPARE(orv::GetLE<std::int32_t>(b, 18), w->controlSize().width());
    QCOMPARE(orv::GetLE<std::int32_t>(b, 22), w->controlSize().height());
    QCOMPARE(bmp.size(), 54u + static_cast<std::size_t>((w->controlSize().width() * 3 + 3) / 4 * 4) *
                                     static_cast<std::size_t>(w->controlSize().height()));
    QVERIFY(folder.Exists("rgb.tif") && folder.Exists("lab.tif"));
    // ENVI writes its data to the name without ".hdr", here the same bytes as the source scan,
    // plus the header file.
    QCOMPARE(folder.Read("cube"), folder.Read("scan.sif"));
    QVERIFY(folder.Exists("cube.hdr") && folder.Exists("refl") && folder.Exists("refl.hdr"));
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->fileName(), folder.file("scan.sif"));

    // The existing-data question: No writes nothing and shows nothing more.
    folder.Write("refl", "old");
    folder.Remove("refl.hdr");
    ui.AnswerSave(folder.file("refl.hdr"), 6);
    Save(*w);
    QCOMPARE(ui.texts(), QStringList{"File refl exists! Overwrite?"});
    QCOMPARE(ui.shown().front().kind, MessageKind::Warning);
    QCOMPARE(folder.Read("refl"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    QVERIFY(!folder.Exists("refl.hdr"));
    QCOMPARE(form->statusText(), QString("Ready!"));

    // An L*a*b* image as ENVI.
    ui.ClearShown();
    ui.AnswerSave(folder.file("labcube.hdr"), 5);
    // The L*a*b* window is refused before any ENVI file is created.
    Save(*lab);
    QCOMPARE(ui.texts(), QStringList{"Saving Lab file in ENVI format not supported"});
    QCOMPARE(ui.shown().front().kind, MessageKind::Error);
    QVERIFY(!folder.Exists("labcube") && !folder.Exists("labcube.hdr"));
    QCOMPARE(form->statusText(), QString("Ready!"));
  }
};

// Q_OBJECT is declared in this .cpp, so the generated moc file must be included after the class.
QTEST_MAIN(ImageSaveTest)
#include "image_save_test.moc"
