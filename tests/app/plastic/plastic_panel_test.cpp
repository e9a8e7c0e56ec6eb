// The multi-zone cumulative panel in the main window's D2U panel, and the mask overlay laid over an image window's
// picture.
#include <QAction>
#include <QChartView>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <algorithm>
#include <cstdlib>

#include "image/image_test_files.h"
#include "plastic_test_files.h"
#include "image/ui/image_view.h"
#include "plastic/plastic_mask.h"
#include "plastic/ui/plastic_charts.h"
#include "plastic/ui/plastic_cumres_frame.h"
#include "plastic/ui/plastic_image_tools.h"
#include "plastic/ui/plastic_mask_overlay.h"
#include "sif/spectral_image.h"

using namespace orv;
using namespace orv::test;
using orv::ui::PlasticImageTools;
using orv::ui::TImageForm;
using orv::ui::TPlasticCumResFrame;

namespace {

// The texts of a zone's grid: the header row first, then the class rows.
QList<QStringList> GridTexts(QTableWidget* grid) {
  QList<QStringList> rows;
  QStringList header;
  for (int c = 0; c < grid->columnCount(); ++c) header << grid->horizontalHeaderItem(c)->text();
  rows << header;
  for (int r = 0; r < grid->rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < grid->columnCount(); ++c) row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    rows << row;
  }
  return rows;
}

QList<std::pair<QString, std::int64_t>> Slices(QChartView* pie) {
  QList<std::pair<QString, std::int64_t>> out;
  for (const auto& s : ui::PieSlices(pie)) out.append({s.label, s.value});
  return out;
}

const QString kArea = QString::fromUtf8("Area [cm\u00B2]");

}  // namespace

class PlasticPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void cumResFrameSitsInTheD2uPanelOfD2uSystemsOnly() {
    ScriptedUi scripted;
    for (const char* type : {"d2u", "A3", "tarvik", "merrow"}) {
      ProgramFolder folder;
      folder.WriteSystemConfig(type);
      auto form = MakeMainForm(folder);
      TPlasticCumResFrame* frame = form->plasticCumResFrame();
      QVERIFY(frame);
      QCOMPARE(frame->parentWidget(), form->findChild<QWidget*>("d2uPanel"));
      QCOMPARE(frame->isVisible(), std::string(type) == "d2u");
    }
  }

  // With ORVALEN_PLASTIC_SHOTS set, pictures of a d2u main window go to that folder (to look at them): as created,
  // and with three zones that have figures.
  void shotsOfTheD2uPanel() {
    const char* shots = std::getenv("ORVALEN_PLASTIC_SHOTS");
    if (!shots) QSKIP("ORVALEN_PLASTIC_SHOTS not set");
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    auto form = MakeMainForm(folder, true, QSize(1600, 1000));
    const QString dir = QString::fromLocal8Bit(shots);
    form->grab().save(dir + "/main-d2u.png");
    TPlasticCumResFrame* frame = form->plasticCumResFrame();
    frame->Setup({{"PP", "PE"}, {"PP", "PE", "PET"}, {"PP", "PE", "PET", "PS"}});
    for (int z = 0; z < 3; ++z)
      for (int c = 0; c < 2 + z; ++c) frame->Add(z, c, 12.34 * (c + 1), 12664 + 4000 * c);
    form->grab().save(dir + "/main-d2u-zones.png");
  }

  // As created: the first zone only, its headers and the rows "PE" and "PP" without figures, an empty pie.
  void createdFrameShowsTheFirstZoneWithPeAndPp() {
    TPlasticCumResFrame frame;
    frame.show();
    QCOMPARE(frame.model().zoneCount(), 1);
    QVERIFY(frame.zoneGroup(0)->isVisible());
    QVERIFY(!frame.zoneGroup(1)->isVisible() && !frame.zoneGroup(2)->isVisible());
    for (int z = 0; z < 3; ++z) {
      QCOMPARE(frame.zoneGroup(z)->title(), QString("Cumulative Results Zone %1").arg(z + 1));
      QCOMPARE(frame.clearButton(z)->text(), QString("Clear"));
    }
    QCOMPARE(GridTexts(frame.grid(0)), (QList<QStringList>{{"", "Percent.", "Pixel", kArea},
                                                           {"PE", "", "", ""},
                                                           {"PP", "", "", ""}}));
    QVERIFY(Slices(frame.pie(0)).isEmpty());
    // Clear on the fresh panel, and on zones that do not exist, changes nothing.
    for (int z = 0; z < 3; ++z) frame.clearButton(z)->click();
    QCOMPARE(GridTexts(frame.grid(0))[1], (QStringList{"PE", "", "", ""}));
  }

  void setupAddRefreshAndClearPerZone() {
    TPlasticCumResFrame frame;
    frame.show();
    frame.Setup({{"PP", "PE"}, {"PP", "PE", "PET"}, {"A", "B", "C", "D"}, {"ignored"}});
    QCOMPARE(frame.model().zoneCount(), 3);
    for (int z = 0; z < 3; ++z) QVERIFY(frame.zoneGroup(z)->isVisible());
    QCOMPARE(GridTexts(frame.grid(2)), (QList<QStringList>{{"", "Percent.", "Pixel", kArea},
                                                           {"A", "", "", ""},
                                                           {"B", "", "", ""},
                                                           {"C", "", "", ""},
                                                           {"D", "", "", ""}}));

    // Zone 1: 300 and 100 px; areas summed per class over several adds.
    QVERIFY(frame.Add(0, 0, 1.0, 200));
    QVERIFY(frame.Add(0, 0, 0.5, 100));
    QVERIFY(frame.Add(0, 1, 0.25, 100));
    QCOMPARE(GridTexts(frame.grid(0)).mid(1), (QList<QStringList>{{"PP", "75.00%", "300/400", "1.50"},
                                                                  {"PE", "25.00%", "100/400", "0.25"}}));
    QCOMPARE(Slices(frame.pie(0)), (QList<std::pair<QString, std::int64_t>>{{"PP", 750}, {"PE", 250}}));
    // Zone 2: 1 px of 3 per class, a class without pixels.
    QVERIFY(frame.Add(1, 0, 0.01, 1));
    QVERIFY(frame.Add(1, 2, 0.02, 2));
    QCOMPARE(GridTexts(frame.grid(1)).mid(1), (QList<QStringList>{{"PP", "33.33%", "1/3", "0.01"},
                                                                  {"PE", "0.00%", "0/3", "0.00"},
                                                                  {"PET", "66.67%", "2/3", "0.02"}}));
    // Zone 3: pie values halve to even (187.5 -> 188, 312.5 -> 312); colours red, green, blue, yellow.
    for (int c = 0; c < 4; ++c) QVERIFY(frame.Add(2, c, 0.0, std::array{3, 5, 3, 5}[static_cast<std::size_t>(c)]));
    QCOMPARE(GridTexts(frame.grid(2))[1], (QStringList{"A", "18.75%", "3/16", "0.00"}));
    const auto slices = ui::PieSlices(frame.pie(2));
    QCOMPARE(slices.size(), 4u);
    QCOMPARE(slices[0].value, 188);
    QCOMPARE(slices[1].value, 312);
    QCOMPARE(slices[0].colour, QColor(255, 0, 0));
    QCOMPARE(slices[1].colour, QColor(0, 128, 0));
    QCOMPARE(slices[2].colour, QColor(0, 0, 255));
    QCOMPARE(slices[3].colour, QColor(255, 255, 0));

    // A zone or class that does not exist: refused, nothing changes.
    const auto before = GridTexts(frame.grid(0));
    QVERIFY(!frame.Add(3, 0, 1.0, 10));
    QVERIFY(!frame.Add(0, 2, 1.0, 10));
    QVERIFY(!frame.Add(-1, 0, 1.0, 10));
    QCOMPARE(GridTexts(frame.grid(0)), before);

    // "Clear" of zone 2 empties its figures and pie only; the next Add starts from nothing.
    frame.clearButton(1)->click();
    QCOMPARE(GridTexts(frame.grid(1)).mid(1), (QList<QStringList>{{"PP", "", "", ""},
                                                                  {"PE", "", "", ""},
                                                                  {"PET", "", "", ""}}));
    QVERIFY(Slices(frame.pie(1)).isEmpty());
    QCOMPARE(GridTexts(frame.grid(0)), before);
    QCOMPARE(GridTexts(frame.grid(2))[1], (QStringList{"A", "18.75%", "3/16", "0.00"}));
    QVERIFY(frame.Add(1, 1, 0.5, 4));
    QCOMPARE(GridTexts(frame.grid(1))[2], (QStringList{"PE", "100.00%", "4/4", "0.50"}));
    frame.clearButton(0)->click();
    frame.clearButton(2)->click();
    QCOMPARE(GridTexts(frame.grid(0))[1], (QStringList{"PP", "", "", ""}));
    QCOMPARE(GridTexts(frame.grid(2))[4], (QStringList{"D", "", "", ""}));
    QCOMPARE(GridTexts(frame.grid(1))[2], (QStringList{"PE", "100.00%", "4/4", "0.50"}));
    frame.Refresh();
    QCOMPARE(GridTexts(frame.grid(1))[2], (QStringList{"PE", "100.00%", "4/4", "0.50"}));

    // A new Setup with fewer zones hides the others and starts every figure at 0.
    frame.Setup({{"PE", "PP"}});
    QVERIFY(frame.zoneGroup(0)->isVisible() && !frame.zoneGroup(1)->isVisible());
    QCOMPARE(GridTexts(frame.grid(0))[1], (QStringList{"PE", "", "", ""}));
    QVERIFY(!frame.Add(1, 0, 1.0, 1));
  }

  // The overlay lets the image through: masked pixels unchanged, kept ones under a half-opaque white veil, at any
  // zoom; nothing of it is drawn before a mask is made or while "View Mask" is off.
  void maskOverlayIsTransparentAndFollowsTheImage() {
    ScriptedUi scripted;
    ProgramFolder folder;
    folder.WriteSystemConfig("d2u");
    auto form = MakeMainForm(folder);
    form->OpenCommandLineFiles({NirScan(folder)});
    TImageForm* w = ImageWindows(*form).front();
    PlasticImageTools* tools = PlasticImageTools::Of(*w);
    ui::ImageControl* control = w->imageControl();
    QVERIFY(tools && control);
    QTRY_VERIFY(control->hasPicture());
    const SpectralImage& image = *w->image();

    // Before any mask: no overlay, also when "View Mask" is clicked.
    auto* viewMask = w->findChild<QAction*>("viewMaskAction");
    viewMask->trigger();
    QVERIFY(!tools->overlay() || !tools->overlay()->isVisible());
    viewMask->setChecked(false);
    const QImage plain = control->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // A threshold at the median reflectance of a band keeps about half of the pixels.
    const int band = 30;
    std::vector<double> values;
    std::vector<float> spectrum(static_cast<std::size_t>(image.bands()));
    for (int l = 0; l < image.lines(); ++l)
      for (int s = 0; s < image.samples(); ++s) {
        bool over = false;
        QVERIFY(image.ReadSpectrum(s, l, spectrum, over));
        values.push_back(spectrum[band]);
      }
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    QVERIFY(tools->CreatePlasticMask2(band, values[values.size() / 2]));
    const PlasticMask& mask = *tools->mask();
    QVERIFY(mask.KeptCount() > 0 && mask.MaskedCount() > 0);
    QVERIFY(tools->overlay()->isVisible() && viewMask->isChecked());

    // Every pixel's centre, as drawn now against the plain picture.
    auto check = [&](const QImage& plainShot, const QImage& maskedShot) {
      const double sx = double(maskedShot.width()) / mask.samples, sy = double(maskedShot.height()) / mask.lines;
      int keptDiffering = 0;
      QSet<QRgb> keptColours;
      for (int l = 0; l < mask.lines; ++l)
        for (int s = 0; s < mask.samples; ++s) {
          const QPoint p(int((s + 0.5) * sx), int((l + 0.5) * sy));
          const QColor before = plainShot.pixelColor(p), after = maskedShot.pixelColor(p);
          if (!mask.Kept(s, l)) {
            if (after != before) return QString("masked pixel %1,%2 changed").arg(s).arg(l);
            continue;
          }
          if (after == QColor(Qt::white) && before != QColor(Qt::white))
            return QString("kept pixel %1,%2 is opaque white").arg(s).arg(l);
          // Half the image's colour and half white.
          const int a = ui::MaskOverlay::kVeilAlpha;
          for (auto [b, x] : {std::pair{before.red(), after.red()}, std::pair{before.green(), after.green()},
                              std::pair{before.blue(), after.blue()}}) {
            const int expected = (b * (255 - a) + 255 * a + 127) / 255;
            if (std::abs(x - expected) > 2)
              return QString("kept pixel %1,%2: %3 for %4").arg(s).arg(l).arg(x).arg(expected);
          }
          if (after != before) ++keptDiffering;
          keptColours.insert(after.rgb());
        }
      if (keptDiffering == 0) return QString("no kept pixel is veiled");
      if (keptColours.size() < 2) return QString("the image does not show through the veil");
      return QString();
    };
    QImage masked = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(masked.size() == plain.size());
    if (const char* shots = std::getenv("ORVALEN_PLASTIC_SHOTS")) {
      plain.save(QString::fromLocal8Bit(shots) + "/overlay-off.png");
      masked.save(QString::fromLocal8Bit(shots) + "/overlay-on.png");
    }
    QString error = check(plain, masked);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // "View Mask" off: the picture as it was.
    viewMask->trigger();
    QVERIFY(!tools->overlay()->isVisible());
    QCOMPARE(control->grab().toImage().convertToFormat(QImage::Format_RGB32), plain);
    viewMask->trigger();
    QVERIFY(tools->overlay()->isVisible());

    // Zoomed in, the overlay covers the grown control and is stretched with the image.
    const QSize before = control->size();
    w->ZoomIn();
    QTRY_VERIFY(control->size() != before);
    QCOMPARE(tools->overlay()->geometry(), control->rect());
    viewMask->trigger();
    const QImage plainZoomed = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    viewMask->trigger();
    masked = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    error = check(plainZoomed, masked);
    QVERIFY2(error.isEmpty(), qPrintable(error));
  }
};

QTEST_MAIN(PlasticPanelTest)
#include "plastic_panel_test.moc"
