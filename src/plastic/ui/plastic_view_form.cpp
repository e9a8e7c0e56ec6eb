/*
 * Lays out the classification window and redraws it from its PlasticViewModel. SetClassification
 * loads a sample and its results into the model. UpdateStats or BlobAnalysisAndUpdate then
 * computes the statistics with the configured names. ShowFigures draws the picture, memo, pie and
 * confidence chart, and adds the sample to the cumulative results when asked. SetConfigNames must
 * come before either update, since both read configNames_.
 */
#include "plastic/ui/plastic_view_form.h"

#include <QChartView>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "plastic/ui/cumulative_form.h"
#include "plastic/ui/plastic_charts.h"

namespace orv::ui {

TPlasticViewForm::TPlasticViewForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("plasticViewForm");
  setWindowTitle(kTitle);
  // Closing deletes the window; the QPointer that holds it in PlasticImageTools becomes null, and
  // the next Apply Model builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  picture_ = new QLabel(this);
  picture_->setObjectName("plasticPicture");
  picture_->setFixedSize(320, 320);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setStyleSheet("background: black");
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("plasticMemo");
  memo_->setReadOnly(true);
  pie_ = MakePieView("Distribution", this);
  pie_->setObjectName("plasticPie");
  pie_->setMinimumSize(320, 220);
  confidence_ = MakeConfidenceView(this);
  confidence_->setObjectName("plasticConfidence");
  confidence_->setMinimumSize(320, 220);
  correctBorder_ = new QPushButton(kCorrectBorderText, this);
  correctBorder_->setObjectName("correctBorderButton");
  // Correct Border runs blob analysis with false, so this button never adds the sample to the
  // cumulative results.
  connect(correctBorder_, &QPushButton::clicked, this, [this] { BlobAnalysisAndUpdate(false); });
  auto* layout = new QGridLayout(this);
  layout->addWidget(picture_, 0, 0, 2, 1);
  layout->addWidget(memo_, 0, 1);
  layout->addWidget(correctBorder_, 1, 1, Qt::AlignLeft);
  layout->addWidget(pie_, 2, 0);
  layout->addWidget(confidence_, 2, 1);
}

void TPlasticViewForm::SetClassification(const std::string& sampleName, double areaPerPixel, ClassMap picture,
                                         std::vector<std::int64_t> counts, std::vector<std::string> names,
                                         std::vector<std::vector<double>> values) {
  model_.SetSample(sampleName, areaPerPixel);
  model_.SetClassification(std::move(picture), std::move(counts), std::move(names), std::move(values));
}

void TPlasticViewForm::UpdateStats(bool addToCumulative) {
  model_.UpdateStats(configNames_);
  ShowFigures(addToCumulative);
}

void TPlasticViewForm::BlobAnalysisAndUpdate(bool addToCumulative) {
  model_.BlobAnalysisAndUpdate(configNames_);
  ShowFigures(addToCumulative);
}

void TPlasticViewForm::ShowCorrectBorder(bool shown) { correctBorder_->setVisible(shown); }

QString TPlasticViewForm::memoText() const { return memo_->toPlainText(); }

void TPlasticViewForm::ShowFigures(bool addToCumulative) {
  const ClassMap& map = model_.picture();
  // PictureBgr holds three bytes per pixel in blue-green-red order, one line after another. The
  // loop swaps the first and third bytes for Qt's RGB888. Pixel (s, l) starts at (l × samples + s)
  // × 3; with 100 samples, pixel (2, 1) starts at byte 306. The sizes are cast before multiplying
  // so the offset is computed in size_t.
  const std::vector<std::uint8_t> bgr = map.PictureBgr();
  // An empty map leaves the label showing its previous picture.
  if (map.samples > 0 && map.lines > 0) {
    QImage image(map.samples, map.lines, QImage::Format_RGB888);
    for (int l = 0; l < map.lines; ++l) {
      uchar* row = image.scanLine(l);
      const std::uint8_t* src = bgr.data() + static_cast<std::size_t>(l) * static_cast<std::size_t>(map.samples) * 3;
      for (int s = 0; s < map.samples; ++s) {
        row[3 * s] = src[3 * s + 2];
        row[3 * s + 1] = src[3 * s + 1];
        row[3 * s + 2] = src[3 * s];
      }
    }
    // Scaled to fit the fixed 320 × 320 label with the aspect ratio kept, using the default fast
    // (unsmoothed) transformation.
    picture_->setPixmap(QPixmap::fromImage(image.scaled(picture_->size(), Qt::KeepAspectRatio)));
  }
  QStringList lines;
  for (const std::string& line : model_.stats().memo) lines << QString::fromStdString(line);
  memo_->setPlainText(lines.join('\n'));
  std::vector<PieSlice> slices;
  const auto& st = model_.stats();
  // Slice i takes class name i and the colour of class i, so classNames must have at least as many
  // entries as pie.
  for (std::size_t i = 0; i < st.pie.size(); ++i)
    slices.push_back({QString::fromStdString(model_.classNames()[i]), st.pie[i],
                      BgrColour(ClassColourBgr(static_cast<std::int32_t>(i)))});
  SetPie(pie_, slices);
  SetConfidence(confidence_, model_.histogram());
  // Adds the whole model to the shared cumulative results window.
  if (addToCumulative) TCumulativeResultsForm::Instance(true)->AddSample(model_);
}

}  // namespace orv::ui
