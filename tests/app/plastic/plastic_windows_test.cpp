// The plastic windows driven as a user would: the "Plastic Prediction" menu of a d2u image window, the mask
// window, Apply Model (here with a stand-in classifier) twice, "Correct Border" and the cumulative rows.
#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRadioButton>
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
#include "plastic_test_files.h"
#include "plastic/ui/cumulative_form.h"
#include "plastic/ui/plastic_charts.h"
#include "plastic/ui/plastic_image_tools.h"
#include "plastic/ui/plastic_mask_form.h"
#include "plastic/ui/plastic_script.h"
#include "plastic/ui/plastic_view_form.h"
#include "plastic/ui/prediction_form.h"
#include "shell/ui/main_form.h"
#include "shell/ui/app_options.h"
#include "shell/ui/tool_windows.h"
#include "sif/sif_container.h"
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

// The plastic analysis window of a d2u installation with the project's engines, opened from the main window.
ui::TPredictionForm* OpenAnalysisWindow(ui::MainForm& form) {
  ui::RegisterToolWindows(form);  // as the program does after creating the main window
  form.findChild<QAction*>("plasticAnalysisAction")->trigger();
  return ui::TPredictionForm::Instance();
}

template <typename T = QPushButton>
T* Control(QWidget* w, const QString& name) {
  T* c = w->findChild<T*>(name);
  if (!c) qFatal("no control %s", qPrintable(name));
  return c;
}

QStringList GridColumn(QTableWidget* grid, int column) {
  QStringList texts;
  for (int r = 0; r < grid->rowCount(); ++r)
    texts << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
  return texts;
}

// Hands the engine of the window the spectrum of pixel (s, l) of the image window's image.
void HandOverPixel(ui::TPredictionForm* p, TImageForm* w, int s, int l) {
  std::string error;
  QVERIFY2(p->engine().SetupImageElaboration(*w->image(), &error), error.c_str());
  std::vector<float> spectrum(static_cast<std::size_t>(w->image()->bands()));
  bool over = false;
  QVERIFY(w->image()->ReadSpectrum(s, l, spectrum, over));
  QVERIFY(p->engine().SetSpectralLine(spectrum));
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
    // EV loaded at creation: the model's four classes in the ten-row grid.
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->statusText(), QString("Status: 0"));
    QCOMPARE(p->classGrid()->rowCount(), 10);
    QCOMPARE(GridColumn(p->classGrid(), 0).mid(0, 5), (QStringList{"0", "1", "2", "3", ""}));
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

  // The controls of the window, its pages and which steps are open in which engine state.
  void analysisWindowPagesControlsAndEnabling() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder);
    auto form = MakeMainForm(folder);
    auto* p = OpenAnalysisWindow(*form);
    QVERIFY(p && p->isVisible());
    QVERIFY(p->windowFlags() & Qt::WindowStaysOnTopHint);

    // Pages: the engine, the mask defaults and the multi-zone page, which is there but does nothing.
    QCOMPARE(p->tabs()->count(), 3);
    QCOMPARE(p->tabs()->tabText(2), QString("Multi Zone Elaboration"));
    QWidget* zones = p->tabs()->widget(2);
    QVERIFY(!zones->isEnabled());
    auto* count = Control<QComboBox>(zones, "numberOfZonesList");
    QCOMPARE(count->count(), 2);
    QCOMPARE(count->itemText(0), QString("2"));
    QCOMPARE(count->itemText(1), QString("3"));
    QCOMPARE(count->currentText(), QString("3"));
    const char* defaults[3][3] = {{"0", "100", "Model 1"}, {"101", "200", "Model 2"}, {"201", "319", "Model 3"}};
    for (int z = 1; z <= 3; ++z) {
      const QByteArray n = QByteArray::number(z);
      QCOMPARE(Control<QGroupBox>(zones, "zone" + n + "Group")->title(), "Zone " + QString(n));
      QCOMPARE(Control<QLineEdit>(zones, "zone" + n + "FirstColumn")->text(), QString(defaults[z - 1][0]));
      QCOMPARE(Control<QLineEdit>(zones, "zone" + n + "LastColumn")->text(), QString(defaults[z - 1][1]));
      QCOMPARE(Control<QComboBox>(zones, "zone" + n + "Model")->currentText(), QString(defaults[z - 1][2]));
    }
    QStringList zoneLabels;
    for (auto* l : zones->findChildren<QLabel*>()) zoneLabels << l->text();
    for (const char* t : {"Number of zones", "First column", "Last column", "Model to apply"})
      QVERIFY(zoneLabels.contains(t));
    auto* activate = Control<QCheckBox>(zones, "activateMultiZoneBox");
    QCOMPARE(activate->text(), QString("Activate multi-zone elaboration"));
    QVERIFY(!activate->isEnabled() && !activate->isChecked());

    // The EV page's four methods are offered but disabled.
    QStringList methods;
    for (const char* name : {"spectrumCorrelationRadio", "snvPcaRadio", "wlsPcaRadio", "glswPcaRadio"}) {
      auto* r = Control<QRadioButton>(p, name);
      QVERIFY(!r->isEnabled());
      methods << r->text();
    }
    QCOMPARE(methods, (QStringList{"Spectrum Correlation", "SNV + PCA", "WLS + PCA", "GLSW + PCA"}));

    // The class grid: three columns, ten rows, no fixed cells.
    QCOMPARE(p->classGrid()->columnCount(), 3);
    QCOMPARE(p->classGrid()->rowCount(), ui::TPredictionForm::kGridRows);
    QVERIFY(p->classGrid()->horizontalHeader()->isHidden() && p->classGrid()->verticalHeader()->isHidden());

    const auto enabled = [p](std::initializer_list<const char*> names) {
      QStringList on;
      for (const char* n : names)
        if (Control(p, n)->isEnabled()) on << n;
      return on;
    };
    const std::initializer_list<const char*> steps = {"kqInitButton", "evInitButton",   "kqFreeButton",
                                                      "evFreeButton", "getParNumButton", "getParNameButton",
                                                      "setElabDtFmtButton", "loadLineButton", "getAllButton",
                                                      "getProbsButton", "predictButton"};
    // EV ready: both Init && Load closed, the EV page's steps open.
    QCOMPARE(enabled(steps), (QStringList{"evFreeButton", "getAllButton", "getProbsButton", "predictButton"}));
    // KQ: only the KQ page's Init && Load closes; LoadLine opens with the other KQ steps but stays hidden.
    Control<QAbstractButton>(p, "modeItem0")->click();
    QVERIFY(p->engine().engineReady());
    QCOMPARE(enabled(steps), (QStringList{"evInitButton", "kqFreeButton", "evFreeButton", "getParNumButton",
                                          "getParNameButton", "setElabDtFmtButton", "loadLineButton",
                                          "predictButton"}));
    QVERIFY(Control(p, "loadLineButton")->isHidden());
    QCOMPARE(GridColumn(p->classGrid(), 1).mid(0, 5), (QStringList{"PP", "PE", "PET", "PS", ""}));

    // LoadLine asks for a .dat file and does nothing with it.
    const QString dat = QString::fromStdString((folder / "line.dat").string());
    scripted.AnswerOpen({dat});
    Control(p, "loadLineButton")->click();
    QCOMPARE(scripted.openRequests().size(), 1);
    QCOMPARE(scripted.openRequests().front().filters, QStringList{"*.dat (*.dat)"});
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->engine().axisLength(), 121);

    // Free: Init && Load open again, every other step closed, the grid's cells empty, the status of the call.
    Control(p, "kqFreeButton")->click();
    QCOMPARE(p->statusText(), QString("Status: 0"));
    QCOMPARE(enabled(steps), (QStringList{"kqInitButton", "evInitButton", "predictButton"}));
    QCOMPARE(p->classGrid()->rowCount(), 10);
    QCOMPARE(GridColumn(p->classGrid(), 0), QStringList(10, QString()));
    QCOMPARE(GridColumn(p->classGrid(), 1), QStringList(10, QString()));
    QVERIFY(!p->engine().engineReady());

    // Init && Load from the button: a cancelled dialog changes nothing; a calibration chosen loads it.
    Control(p, "kqInitButton")->click();
    QCOMPARE(scripted.openRequests().back().filters, QStringList{"*.xml (*.xml)"});
    QVERIFY(!p->engine().engineReady());
    const std::string kqFile(kEngineChoices[0].calibration);
    scripted.AnswerOpen({QString::fromStdString((folder / kqFile).string())});
    Control(p, "kqInitButton")->click();
    QVERIFY(p->engine().engineReady());
    QCOMPARE(enabled(steps).first(), QString("evInitButton"));

    // Auto setting off: the model loads, the names and the axis wait for their buttons.
    Control(p, "kqFreeButton")->click();
    Control<QCheckBox>(p, "autoSettingBox")->setChecked(false);
    scripted.AnswerOpen({QString::fromStdString((folder / kqFile).string())});
    Control(p, "kqInitButton")->click();
    QCOMPARE(p->engine().state(), EngineState::kModelLoaded);
    QCOMPARE(GridColumn(p->classGrid(), 0).first(), QString());
    Control(p, "getParNumButton")->click();
    QCOMPARE(GridColumn(p->classGrid(), 0).mid(0, 5), (QStringList{"0", "1", "2", "3", ""}));
    QCOMPARE(GridColumn(p->classGrid(), 1).first(), QString());
    Control(p, "setElabDtFmtButton")->click();  // names not read yet: nothing
    QVERIFY(!p->engine().engineReady());
    Control(p, "getParNameButton")->click();
    QCOMPARE(GridColumn(p->classGrid(), 1).mid(0, 4), (QStringList{"PP", "PE", "PET", "PS"}));
    Control(p, "setElabDtFmtButton")->click();
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->statusText(), QString("Status: 0"));

    // The mask page's Mode shows the page of the mode and stores it.
    QCOMPARE(p->maskPages()->currentIndex(), 1);  // threshold by default
    Control<QAbstractButton>(p, "maskModeRatio")->click();
    QCOMPARE(p->maskPages()->currentIndex(), 0);
    QCOMPARE(GlobalPlasticMaskSettings().mode(), PlasticMaskMode::kRatio);
    Control<QAbstractButton>(p, "maskModeThreshold")->click();
    QCOMPARE(p->maskPages()->currentIndex(), 1);
    QCOMPARE(GlobalPlasticMaskSettings().mode(), PlasticMaskMode::kThreshold);
    QVERIFY(scripted.shown().isEmpty());
    delete p;
  }

  // The class of a pixel does not depend on "Normalize": the box only chooses whether the grid shows the
  // normalised or the raw predictions. The project's KQ engine answers values that already sum to 5, so a KQ
  // engine whose values sum to 1 stands in for it.
  void normalizeOnlyChangesWhatTheGridShows() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder);
    const std::filesystem::path kq = folder / std::string(kEngineChoices[0].library);
    std::filesystem::remove(kq);
    std::filesystem::create_symlink(HOSTILE_ENGINE, kq);
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({QString(ORVALEN_BIN_DIR) + "/plastics.sif"});
    TImageForm* w = ImageWindows(*form).front();
    auto* p = OpenAnalysisWindow(*form);
    Control<QAbstractButton>(p, "modeItem0")->click();
    QVERIFY(p->engine().engineReady());
    QCheckBox* normalize = p->normalizeBox();
    QVERIFY(normalize->isEnabled() && normalize->isChecked() && normalize->text() == "Normalize");

    const auto redRows = [p] {
      QList<int> rows;
      for (int r = 0; r < p->classGrid()->rowCount(); ++r)
        if (p->classGrid()->item(r, 1) && p->classGrid()->item(r, 1)->background().color() == QColor(Qt::red))
          rows << r;
      return rows;
    };
    const auto checkPixels = [&] {
      for (const auto& [s, l] : {std::pair{20, 20}, std::pair{60, 40}, std::pair{5, 5}}) {
        HandOverPixel(p, w, s, l);
        const EnginePrediction expected = p->engine().Predict();
        QVERIFY(expected.bestClass >= 0);
        const int n = static_cast<int>(expected.outputs.size());
        QCOMPARE(n, p->engine().classCount());
        QStringList raw, scaled;
        for (int k = 0; k < n; ++k) {
          raw << QString::fromStdString(KqGridText(expected.outputs[static_cast<std::size_t>(k)]));
          scaled << QString::fromStdString(KqGridText(expected.normalized[static_cast<std::size_t>(k)]));
        }
        QVERIFY(raw != scaled);
        for (const bool on : {true, false, true}) {
          normalize->setChecked(on);
          Control(p, "predictButton")->click();
          QCOMPARE(GridColumn(p->classGrid(), 2).mid(0, n), on ? scaled : raw);
          QCOMPARE(GridColumn(p->classGrid(), 2).mid(n), QStringList(10 - n, QString()));
          QCOMPARE(redRows(), on ? QList<int>{expected.bestClass} : QList<int>{});
          double value = 0.0;
          QCOMPARE(p->engine().ClassifySpectrum(value), expected.bestClass);
          QCOMPARE(value, -1.0);
        }
        // Toggling the box redraws the last prediction.
        normalize->setChecked(false);
        QCOMPARE(GridColumn(p->classGrid(), 2).mid(0, n), raw);
        QVERIFY(redRows().isEmpty());
        normalize->setChecked(true);
        QCOMPARE(GridColumn(p->classGrid(), 2).mid(0, n), scaled);
        QCOMPARE(redRows(), QList<int>{expected.bestClass});
      }
    };
    checkPixels();  // two classes
    Control(p, "kqFreeButton")->click();
    QCOMPARE(GridColumn(p->classGrid(), 2), QStringList(10, QString()));
    scripted.AnswerOpen({QString::fromStdString((folder / "three-classes.xml").string())});
    Control(p, "kqInitButton")->click();
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->engine().classCount(), 3);
    checkPixels();

    // Apply Model gives the same classes with the box off.
    w->findChild<QAction*>("addBlobAnalysisAction")->setChecked(false);
    w->findChild<QAction*>("applyModelAction")->trigger();
    const auto countsOn = PlasticImageTools::Of(*w)->viewForm()->model().counts();
    normalize->setChecked(false);
    w->findChild<QAction*>("applyModelAction")->trigger();
    QCOMPARE(PlasticImageTools::Of(*w)->viewForm()->model().counts(), countsOn);
    delete p;
  }

  // Get Probs, Predict on an EV engine (also from a click on the image), "c" and Get All write the memo; nothing
  // happens before an image has prepared the spectral line.
  void evMemoShowsProbabilitiesAndTheReport() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder);
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({QString(ORVALEN_BIN_DIR) + "/plastics.sif"});
    TImageForm* w = ImageWindows(*form).front();
    auto* p = OpenAnalysisWindow(*form);
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->pages()->currentIndex(), 1);
    QPlainTextEdit* memo = p->memo();
    Control(p, "getProbsButton")->click();
    Control(p, "getAllButton")->click();
    QVERIFY(memo->toPlainText().isEmpty());

    HandOverPixel(p, w, 20, 20);
    const EnginePrediction expected = p->engine().Predict();
    QCOMPARE(expected.outputs.size(), 4u);
    const QString block = "Prob class 1: " + QString::fromStdString(FormatFixed(expected.outputs[0], 15, 3)) +
                          "\nProb class 2: " + QString::fromStdString(FormatFixed(expected.outputs[1], 15, 3)) +
                          "\nProb class 3: " + QString::fromStdString(FormatFixed(expected.outputs[2], 15, 3)) +
                          "\nProb class 4: " + QString::fromStdString(FormatFixed(expected.outputs[3], 15, 3)) + "\n";
    Control(p, "getProbsButton")->click();
    QCOMPARE(memo->toPlainText(), block);
    QCOMPARE(p->statusText(), QString("Status: 0"));
    p->PredictClick();  // on an EV engine: Get Probs once more, appended
    QCOMPARE(memo->toPlainText(), block + "\n" + block);
    Control(p, "clearMemoButton")->click();
    QVERIFY(memo->toPlainText().isEmpty());
    // A click on the pixel in the image window predicts it too.
    HandOverPixel(p, w, 0, 0);
    w->ReadPoint(20, 20);
    QCOMPARE(memo->toPlainText(), block);
    Control(p, "clearMemoButton")->click();

    Control(p, "getProbsButton")->click();
    std::int32_t status = -1;
    const auto pieces = p->engine().GetAll(&status);
    QVERIFY(pieces && pieces->size() > 1);
    QString report;
    for (const std::string& piece : *pieces) report += QString::fromStdString(piece) + "\n\n";
    report.chop(1);
    Control(p, "getAllButton")->click();  // clears the memo first
    QCOMPARE(memo->toPlainText(), report);
    QCOMPARE(p->statusText(), "Status: " + QString::number(status));
    delete p;
  }

  // A point of a container member is classified from the container's union spectrum (400..1700 nm): the visible
  // member alone does not reach the engine's axis. Outside the common area there is nothing to classify.
  void aContainerPointClassifiesItsUnionSpectrum() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder);
    WriteEditedScan(
        folder, "vis.sif",
        [](SifHeader& h) {
          h.widthMm = 20.0f;
          h.lengthMm = 15.0f;
        },
        {.lines = 30, .samples = 40, .bands = 121, .firstNm = 400.0f, .stepNm = 5.0f, .seed = 3});
    WriteEditedScan(
        folder, "nir.sif",
        [](SifHeader& h) {
          h.widthMm = 18.0f;
          h.lengthMm = 15.0f;
        },
        {.lines = 20, .samples = 24, .bands = 161, .firstNm = 900.0f, .stepNm = 5.0f, .seed = 7});
    folder.Write("pair.sch",
                 "[info]\r\nsign=sif container header\r\nnfiles=2\r\n[files]\r\nfile0=vis.sif\r\nfile1=nir.sif\r\n"
                 "[offset]\r\nx0=4\r\ny0=6\r\nx1=2\r\ny1=3\r\n");
    auto form = MakeMainForm(folder);
    form->SetOpenFilterIndex(ui::kOpenFilterContainer);
    form->openDialogFiles() = QStringList{folder.file("pair.sch")};
    form->OpenSelectedFiles();
    QVERIFY2(scripted.shown().isEmpty(), qPrintable(scripted.texts().join("; ")));
    QCOMPARE(ImageWindows(*form).size(), 2u);
    TImageForm* visible = ImageWindows(*form).front();
    auto* p = OpenAnalysisWindow(*form);
    QVERIFY(p->engine().engineReady());
    QPlainTextEdit* memo = p->memo();

    // Its own spectrum cannot be prepared: 400..1000 nm does not cover the engine's axis.
    QVERIFY(!p->engine().SetupImageElaboration(*visible->image()));

    // The expected probabilities, from the union spectrum the core gives for the point.
    TSifContainer container;
    std::string message;
    QCOMPARE(container.Load(folder / "pair.sch", &message), 0);
    const auto u = container.UnionSpectrum(container.member(0).image, 9, 8);
    QCOMPARE(u.status, TSifContainer::UnionStatus::kOk);
    std::vector<float> wavelengths, values;
    for (int j = 0; j < kUnionPoints; ++j) {
      wavelengths.push_back(static_cast<float>(UnionWavelength(j)));
      values.push_back(static_cast<float>(u.values[static_cast<std::size_t>(j)]));
    }
    std::string error;
    QVERIFY2(p->engine().SetupImageElaboration(wavelengths, &error), error.c_str());
    QVERIFY(p->engine().SetSpectralLine(values));
    const EnginePrediction expected = p->engine().Predict();
    QString block;
    for (std::size_t i = 0; i < expected.outputs.size(); ++i)
      block += "Prob class " + QString::number(i + 1) + ": " +
               QString::fromStdString(FormatFixed(expected.outputs[i], 15, 3)) + "\n";

    visible->ReadPoint(9, 8);
    QCOMPARE(memo->toPlainText(), block);
    // 2 mm left of the origin the infrared member has no pixel: no union spectrum, no prediction.
    visible->ReadPoint(0, 0);
    QCOMPARE(memo->toPlainText(), block);
    delete p;
  }

  // Answers of an engine that cannot be used, and axes that cannot be, leave the engine not ready and say why;
  // the count and names of an EV model come from the engine; an image is prepared on the last accepted axis.
  void refusedAnswersAndAxesLeaveTheEngineUnready() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    InstallEngines(folder);
    const std::filesystem::path ev = folder / std::string(kEngineChoices[1].library);
    std::filesystem::remove(ev);
    std::filesystem::create_symlink(HOSTILE_ENGINE, ev);
    const std::filesystem::path ev2 = folder / std::string(kEngineChoices[2].library);
    std::filesystem::remove(ev2);
    std::filesystem::create_symlink(PARTIAL_ENGINE, ev2);  // without PESetElabDataFormat and PEGetPredictions
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({QString(ORVALEN_BIN_DIR) + "/plastics.sif"});
    TImageForm* w = ImageWindows(*form).front();
    auto* p = OpenAnalysisWindow(*form);
    QVERIFY(p->engine().engineReady());  // a well-behaved two-class model for "predictor.xml"
    QCOMPARE(GridColumn(p->classGrid(), 1).mid(0, 3), (QStringList{"first", "second", ""}));

    const auto load = [&](const char* calibration) {
      if (Control(p, "evFreeButton")->isEnabled()) Control(p, "evFreeButton")->click();
      QVERIFY(Control(p, "evInitButton")->isEnabled());
      scripted.ClearShown();
      scripted.AnswerOpen({QString::fromStdString((folder / calibration).string())});
      Control(p, "evInitButton")->click();
    };
    load("three-classes.xml");
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->engine().classCount(), 3);
    QCOMPARE(GridColumn(p->classGrid(), 1).mid(0, 4), (QStringList{"first", "second", "third", ""}));
    QVERIFY(scripted.shown().isEmpty());

    const struct {
      const char* calibration;
      const char* says;
    } hostile[] = {{"count-huge.xml", "classes"},
                   {"count-negative.xml", "classes"},
                   {"name-unterminated.xml", "256 bytes"},
                   {"axis-huge.xml", "axis"},
                   {"axis-falling.xml", "rising"}};
    for (const auto& h : hostile) {
      load(h.calibration);
      QVERIFY2(!p->engine().engineReady(), h.calibration);
      QCOMPARE(p->statusText(), QString("Status: 0"));
      QVERIFY2(scripted.texts().size() == 1 && scripted.texts().front().contains(h.says),
               qPrintable(h.calibration + (": " + scripted.texts().join("; "))));
      QVERIFY(Control(p, "evInitButton")->isEnabled());
      QVERIFY(!Control(p, "getProbsButton")->isEnabled() && !Control(p, "getAllButton")->isEnabled());
      QCOMPARE(GridColumn(p->classGrid(), 1), QStringList(10, QString()));
      QVERIFY(!p->classifier());
    }
    // A model the engine does not load: only the status.
    load("init-fails.xml");
    QCOMPARE(p->statusText(), QString("Status: 7"));
    QVERIFY(scripted.shown().isEmpty());
    QVERIFY(Control(p, "evInitButton")->isEnabled());

    // KQ: axis fields the engine is never asked about, and the axis an image is prepared on.
    Control<QAbstractButton>(p, "modeItem0")->click();
    QVERIFY(p->engine().engineReady());
    auto* first = Control<QLineEdit>(p, "firstWavelengthField");
    auto* step = Control<QLineEdit>(p, "stepField");
    scripted.ClearShown();
    step->setText("abc");
    Control(p, "setElabDtFmtButton")->click();
    QCOMPARE(scripted.texts(), QStringList{"'abc' is not a valid floating point value"});
    QVERIFY(p->engine().engineReady());  // nothing was changed
    for (const char* bad : {"0", "-5", "1e-9"}) {
      scripted.ClearShown();
      step->setText(bad);
      Control(p, "setElabDtFmtButton")->click();
      QVERIFY2(!p->engine().engineReady(), bad);
      QCOMPARE(scripted.texts().size(), 1);
    }
    // An axis the engine refuses (it works on its calibration's axis only): the status, no message.
    scripted.ClearShown();
    step->setText("10");
    Control(p, "setElabDtFmtButton")->click();
    QVERIFY(!p->engine().engineReady());
    QVERIFY(p->statusText() != "Status: 0");
    QVERIFY(scripted.shown().isEmpty());
    step->setText("5");
    Control(p, "setElabDtFmtButton")->click();
    QVERIFY(p->engine().engineReady());
    QCOMPARE(p->statusText(), QString("Status: 0"));
    first->setText("900");  // typed, not handed over
    HandOverPixel(p, w, 20, 20);
    QCOMPARE(p->engine().engineAxis().front(), 1000.0);
    QCOMPARE(p->engine().engineAxis().size(), 121u);

    // A library without the mandatory entry points: said so, the page stays, Init && Load does nothing.
    scripted.ClearShown();
    const int dialogs = scripted.openRequests().size();
    Control<QAbstractButton>(p, "modeItem2")->click();
    QVERIFY2(scripted.texts().size() == 1 && scripted.texts().front().contains("PEGetPredictions"),
             qPrintable(scripted.texts().join("; ")));
    QCOMPARE(p->pages()->currentIndex(), 0);
    QVERIFY(!p->engine().engineReady());
    Control(p, "evInitButton")->click();
    QCOMPARE(scripted.openRequests().size(), dialogs);
    QVERIFY(!p->classifier());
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
