// The plastic windows driven as a user would: the "Plastic Prediction" menu of a d2u image window, the mask
// window, Apply Model (here with a stand-in classifier) twice, "Correct Border" and the cumulative rows.
#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QAbstractButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>
#include <cstdlib>

#include "common/number_format.h"
#include "image/image_test_files.h"
#include "plastic/ui/cumulative_form.h"
#include "plastic/ui/plastic_charts.h"
#include "plastic/ui/plastic_image_tools.h"
#include "plastic/ui/plastic_mask_form.h"
#include "plastic/ui/plastic_script.h"
#include "plastic/ui/plastic_view_form.h"
#include "plastic/ui/prediction_form.h"
#include "shell/ui/app_options.h"
#include "shell/ui/tool_windows.h"
#include "sif/spectral_image.h"

using namespace orv;
using namespace orv::test;
using orv::ui::PlasticImageTools;
using orv::ui::TImageForm;

namespace {

// Class 0 left of column 20, class 1 from it; column 5 unclassified; value 0.75.
class HalvesClassifier : public PixelClassifier {
 public:
  int column = 0;
  int calls = 0;
  int samples = 40;
  int classCount() const override { return 2; }
  std::vector<std::string> classNames() const override { return {"", ""}; }
  bool SetupImage(std::span<const float>, std::string*) override {
    calls = 0;
    return true;
  }
  std::int32_t Classify(std::span<const float>, double& value) override {
    const int s = calls++ % samples;
    value = 0.75;
    return s == 5 ? kUnclassifiedPixel : s < 20 ? 0 : 1;
  }
};

// The project's engines linked into the program folder, the automatic calibrations copied (all from the build's
// installation folder).
void InstallEngines(const ProgramFolder& folder, bool calibrations = true) {
  const std::filesystem::path bin(ORVALEN_BIN_DIR);
  for (const EngineChoice& c : kEngineChoices) {
    std::filesystem::create_symlink(bin / c.library, folder / std::string(c.library));
    if (calibrations) std::filesystem::copy_file(bin / c.calibration, folder / std::string(c.calibration));
  }
}

QString NirScan(const ProgramFolder& folder) {
  SyntheticScanOptions o;
  o.lines = 30;
  o.samples = 40;
  o.bands = 60;
  o.firstNm = 900.0f;
  o.stepNm = 3.2f;
  return WriteScan(folder, "belt.sif", o);
}

}  // namespace

class PlasticWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void maskWindowMakesTheMaskAndItsOverlay() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({NirScan(folder)});
    TImageForm* w = ImageWindows(*form).front();
    PlasticImageTools* tools = PlasticImageTools::Of(*w);
    QVERIFY(tools);
    QVERIFY(w->findChild<QAction*>("createMaskAction")->isEnabled());
    w->findChild<QAction*>("createMaskAction")->trigger();
    auto* mask = tools->maskForm();
    QVERIFY(mask && mask->isVisible());
    QCOMPARE(mask->windowTitle(), QString("Mask Edit"));
    QCOMPARE(mask->ratioField()->text(), QString("1.00"));
    QCOMPARE(mask->thresholdField()->text(), QString("0.05"));
    QCOMPARE(mask->pages()->currentIndex(), 1);           // threshold mode by default
    QCOMPARE(mask->listT()->currentText(), QString("951"));  // 951.2 nm is nearest to 950
    QCOMPARE(mask->listA()->count(), 60);
    // Typed wavelengths snap to the nearest band; the mask is made and shown.
    mask->listT()->setEditText("1001");
    mask->thresholdField()->setText("0.2");
    mask->findChild<QPushButton*>("applyThresholdMaskButton")->click();
    QCOMPARE(mask->listT()->currentIndex(), 32);
    QVERIFY(tools->mask().has_value());
    QCOMPARE(tools->mask()->bandT, 32);
    const auto expected = CreatePlasticMask2(*w->image(), 32, 0.2);
    QCOMPARE(tools->mask()->pixels, expected.mask->pixels);
    QVERIFY(w->findChild<QAction*>("viewMaskAction")->isChecked());
    QVERIFY(tools->overlay() && tools->overlay()->isVisible());
    w->findChild<QAction*>("viewMaskAction")->trigger();  // off
    QVERIFY(!tools->overlay()->isVisible());
    // Text that does not parse: nothing happens.
    mask->thresholdField()->setText("x");
    mask->findChild<QPushButton*>("applyThresholdMaskButton")->click();
    QCOMPARE(tools->mask()->bandT, 32);
    // The ratio page.
    mask->listA()->setEditText("1200");
    mask->listB()->setEditText("1140");
    mask->findChild<QPushButton*>("applyRatioMaskButton")->click();
    QCOMPARE(tools->mask()->mode, PlasticMaskMode::kRatio);
  }

  void applyModelTwiceCorrectBorderAndCumulativeRows() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({NirScan(folder)});
    TImageForm* w = ImageWindows(*form).front();
    PlasticImageTools* tools = PlasticImageTools::Of(*w);

    // No engine ready: nothing but the wait window.
    PlasticImageTools::SetClassifierSource([] { return nullptr; });
    QVERIFY(!tools->ApplyModelClick());
    QVERIFY(!tools->viewForm());

    HalvesClassifier classifier;
    PlasticImageTools::SetClassifierSource([&] { return &classifier; });
    w->findChild<QAction*>("applyModelAction")->trigger();
    auto* view = tools->viewForm();
    QVERIFY(view && view->isVisible());
    QCOMPARE(view->windowTitle(), QString("Plastic Classification"));
    // Blob analysis on (the default): nothing is masked, so the whole picture is one blob and takes its majority
    // class 1 (600 against 570), the unclassified column included; the button stays hidden.
    QVERIFY(!view->correctBorderButton()->isVisible());
    QCOMPARE(view->model().counts(), (std::vector<std::int64_t>{0, 1200}));
    const QString area = QString::fromStdString(FormatFixed(1200 * view->model().areaPerPixel(), 15, 2));
    QCOMPARE(view->memoText(),
             QString::fromUtf8("1 : 0.00%  (0/1200 px); 0.00cm\u00B2\n2 : 100.00%  (1200/1200 px); ") + area +
                 QString::fromUtf8("cm\u00B2"));
    const auto slices = ui::PieSlices(view->pieView());
    QCOMPARE(slices.size(), 2u);
    QCOMPARE(slices[1].value, 1000);
    QCOMPARE(slices[0].colour, QColor(255, 0, 0));
    auto* cumulative = ui::TCumulativeResultsForm::Instance(false);
    QVERIFY(cumulative && cumulative->isVisible());
    QCOMPARE(cumulative->results().rows().size(), 1u);
    QCOMPARE(cumulative->grid()->item(0, 0)->text(), QString("belt.sif"));

    // Second run without blob analysis: the same window, "Correct Border" shown, counts of the engine.
    w->findChild<QAction*>("addBlobAnalysisAction")->trigger();
    w->findChild<QAction*>("applyModelAction")->trigger();
    QCOMPARE(tools->viewForm(), view);
    QVERIFY(view->correctBorderButton()->isVisible());
    QCOMPARE(view->model().counts(), (std::vector<std::int64_t>{570, 600}));
    QCOMPARE(cumulative->results().rows().size(), 2u);
    QCOMPARE(cumulative->grid()->rowCount(), 3);  // two samples and the empty row
    view->correctBorderButton()->click();
    QCOMPARE(view->model().counts(), (std::vector<std::int64_t>{0, 1200}));
    QCOMPARE(cumulative->results().rows().size(), 2u);  // the button does not add a sample
    cumulative->findChild<QPushButton*>("clearLastButton")->click();
    QCOMPARE(cumulative->results().rows().size(), 1u);
    QCOMPARE(cumulative->totalText(0), QString("0"));
    QCOMPARE(cumulative->totalText(1), QString("1200"));
    cumulative->findChild<QPushButton*>("clearAllButton")->click();
    QCOMPARE(cumulative->grid()->rowCount(), 1);
    PlasticImageTools::SetClassifierSource({});
  }

  void plasticAnalysisWindowLoadsTheEngineAndApplyModelUsesIt() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder);
    auto form = MakeMainForm(folder);
    ui::RegisterToolWindows(*form);  // as the program does after creating the main window
    form->OpenCommandLineFiles({QString(ORVALEN_BIN_DIR) + "/plastics.sif"});
    TImageForm* w = ImageWindows(*form).front();
    form->findChild<QAction*>("plasticAnalysisAction")->trigger();
    auto* p = ui::TPredictionForm::Instance();
    QVERIFY(p && p->isVisible());
    QCOMPARE(p->windowTitle(), QString("Plastic Analysis "));
    // EV loaded at creation: one grid row per class, not ten.
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->statusText(), QString("Status: 0"));
    QCOMPARE(p->classGrid()->rowCount(), 4);
    QCOMPARE(p->pages()->currentIndex(), 1);
    // KQ with Auto setting: names read and the axis set by the three fields.
    p->findChild<QAbstractButton*>("modeItem0")->click();
    QCOMPARE(p->pages()->currentIndex(), 0);
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->engine().axisLength(), 121);
    QCOMPARE(p->classGrid()->item(0, 1)->text(), QString("PP"));
    // Apply Model with it, through the image window's menu.
    w->findChild<QAction*>("applyModelAction")->trigger();
    auto* view = PlasticImageTools::Of(*w)->viewForm();
    QVERIFY(view);
    QCOMPARE(view->model().classCount(), 4);
    QVERIFY(view->model().stats().total > 0);
    // A click on a pixel, then Predict: the class grid shows the normalised predictions.
    p->engine().SetupImageElaboration(*w->image());
    std::vector<float> spectrum(static_cast<std::size_t>(w->image()->bands()));
    bool over = false;
    QVERIFY(w->image()->ReadSpectrum(20, 20, spectrum, over));
    p->engine().SetSpectralLine(spectrum);
    p->findChild<QPushButton*>("predictButton")->click();
    QVERIFY(p->classGrid()->item(0, 2) != nullptr);
    QCOMPARE(p->classGrid()->item(0, 2)->background().color(), QColor(Qt::red));  // PP flake at (20, 20)

    // With ORVALEN_PLASTIC_SHOTS set, pictures of the windows go to that folder (to look at them).
    if (const char* shots = std::getenv("ORVALEN_PLASTIC_SHOTS")) {
      w->findChild<QAction*>("addBlobAnalysisAction")->setChecked(true);
      auto* tools = PlasticImageTools::Of(*w);
      w->findChild<QAction*>("createMaskAction")->trigger();
      tools->maskForm()->findChild<QPushButton*>("applyThresholdMaskButton")->click();
      w->findChild<QAction*>("applyModelAction")->trigger();
      const QString dir = QString::fromLocal8Bit(shots);
      w->grab().save(dir + "/image.png");
      tools->maskForm()->grab().save(dir + "/mask.png");
      view->grab().save(dir + "/view.png");
      ui::TCumulativeResultsForm::Instance(false)->grab().save(dir + "/cumulative.png");
      p->grab().save(dir + "/prediction.png");
    }
    delete p;
  }

  // "orvalen --apply-model": the analysis window with its engine, the default mask made through the mask window,
  // the model applied; beside each other rather than on top of the image window.
  void applyModelOptionClassifiesTheOpenedImages() {
    const auto parsed = ui::ParseAppOptions({"--apply-model", "a.sif", "--", "--apply-model"});
    QVERIFY(parsed.applyModel && parsed.error.isEmpty());
    QCOMPARE(parsed.files, (QStringList{"a.sif", "--apply-model"}));
    QVERIFY(!ui::ParseAppOptions({"a.sif"}).applyModel);

    ScriptedUi scripted;
    {
      ProgramFolder other;
      other.WriteSystemConfig("A3");
      auto form = MakeMainForm(other);
      QString error;
      QVERIFY(!ui::ApplyModelToOpenImages(*form, &error));
      QVERIFY(error.contains("d2u"));
    }
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder);
    auto form = MakeMainForm(folder);
    ui::RegisterToolWindows(*form);
    QString error;
    QVERIFY(!ui::ApplyModelToOpenImages(*form, &error));  // no image open
    QVERIFY(!error.isEmpty());
    form->OpenCommandLineFiles({QString(ORVALEN_BIN_DIR) + "/plastics.sif"});
    TImageForm* w = ImageWindows(*form).front();
    if (auto* c = ui::TCumulativeResultsForm::Instance(false)) c->findChild<QPushButton*>("clearAllButton")->click();
    QVERIFY2(ui::ApplyModelToOpenImages(*form, &error), qPrintable(error));
    auto* p = ui::TPredictionForm::Instance();
    QVERIFY(p && p->isVisible() && p->engine().engineReady());
    auto* tools = PlasticImageTools::Of(*w);
    QVERIFY(tools->maskForm() && tools->maskForm()->isVisible());
    QVERIFY(tools->mask().has_value());
    QCOMPARE(tools->mask()->mode, PlasticMaskMode::kThreshold);
    const int band950 = NearestBand(BandWavelengths(w->image()->bandTable()), 950.0);
    QCOMPARE(tools->mask()->pixels, CreatePlasticMask2(*w->image(), band950, 0.05).mask->pixels);
    QVERIFY(tools->overlay() && tools->overlay()->isVisible());
    auto* view = tools->viewForm();
    QVERIFY(view && view->isVisible());
    QCOMPARE(view->model().classCount(), 4);
    QVERIFY(view->model().stats().total > 0);
    QVERIFY(view->model().stats().total < std::int64_t{w->image()->samples()} * w->image()->lines());  // belt masked
    auto* cumulative = ui::TCumulativeResultsForm::Instance(false);
    QVERIFY(cumulative && cumulative->isVisible());
    QCOMPARE(cumulative->results().rows().size(), 1u);
    // The classification window does not start on the image window's top left corner.
    QVERIFY(view->frameGeometry().topLeft() != w->frameGeometry().topLeft());
    delete p;
  }

  void missingCalibrationIsReported() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder, false);
    auto form = MakeMainForm(folder);
    ui::RegisterToolWindows(*form);
    form->findChild<QAction*>("plasticAnalysisAction")->trigger();
    auto* p = ui::TPredictionForm::Instance();
    QVERIFY(p);
    QVERIFY(!p->engine().engineReady());
    QVERIFY(scripted.texts().contains("Calibration file missing!"));
    delete p;
  }
};

QTEST_MAIN(PlasticWindowsTest)
#include "plastic_windows_test.moc"
