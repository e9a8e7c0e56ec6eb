/*
 * Shows one band of an image in its own window and saves it. The constructor copies the band and
 * header, renames the header after the wavelength, and derives the millimetres per pixel and the
 * colour weights. ShowPicture renders the band into bitmap_ and pixmap_ for the ImageControl; it
 * is called again whenever Normalize toggles. The control's moved signal drives ReadAt, which maps
 * the cursor to a pixel and fills the X, Y and Value labels. "&Info" edits this window's header
 * copy, and "&Save" writes either SingleWaveText or a BMP of the picture as shown.
 */
#include "image/ui/wave_image_form.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstring>

#include "common/atomic_file.h"
#include "common/number_format.h"
#include "image/ui/image_view.h"
#include "image/view_geometry.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/messages.h"
#include "sif/ui/image_info_form.h"

namespace orv::ui {

namespace {

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// Converts through the local 8-bit encoding, matching the path form the file functions take.
std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toLocal8Bit().toStdString()); }

constexpr const char* kAcquisitionLengthZero = "Acquisition length = 0!";

// Reports the failure itself, so callers only pass on the false.
bool WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (WriteFileAtomically(path, bytes)) return true;
  Messages::Error("Cannot write file " + QString::fromLocal8Bit(path.string().c_str()));
  return false;
}

}  // namespace

TWaveImageForm::TWaveImageForm(QWidget* owner, SingleBand band, const SifHeader& sourceHeader,
                               const QString& sourceTitle, bool colour)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      band_(std::move(band)),
      header_(sourceHeader),
      colour_(colour) {
  setObjectName(kObjectName);
  setAttribute(Qt::WA_DeleteOnClose);
  header_.SetName(SingleBandHeaderName(sourceHeader.name(), band_.wavelength));
  setWindowTitle(ToQt(SingleBandTitle(sourceTitle.toStdString(), band_.wavelength)));
  // A length of zero or less falls back to the width.
  float lengthMm = header_.lengthMm > 0.0f ? header_.lengthMm : header_.widthMm;
  // e.g. widthMm 100 over 500 samples gives 0.2 mm per pixel; with no samples or lines the factor
  // stays 1.
  if (band_.samples > 0) mmPerPixelX_ = header_.widthMm / static_cast<float>(band_.samples);
  if (band_.lines > 0) mmPerPixelY_ = lengthMm / static_cast<float>(band_.lines);
  weights_ = WeightsFor(band_.wavelength, colour_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  control_ = new ImageControl(this);
  // The fixed size is set later, in SizeFirstTime.
  control_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(control_, 0, Qt::AlignLeft | Qt::AlignTop);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(6, 2, 6, 4);
  auto* readout = new QGridLayout;
  x_ = new QLabel(this);
  x_->setObjectName("waveXValue");
  y_ = new QLabel(this);
  y_->setObjectName("waveYValue");
  value_ = new QLabel(this);
  value_->setObjectName("waveValue");
  for (QLabel* l : {x_, y_, value_}) l->setMinimumWidth(60);
  readout->addWidget(new QLabel("X:", this), 0, 0);
  readout->addWidget(x_, 0, 1);
  readout->addWidget(new QLabel("Y:", this), 0, 2);
  readout->addWidget(y_, 0, 3);
  readout->addWidget(new QLabel("Value:", this), 0, 4);
  readout->addWidget(value_, 0, 5);
  bottom->addLayout(readout);
  bottom->addStretch();
  normalize_ = new QCheckBox("Normalize", this);
  normalize_->setObjectName("normalizeBox");
  auto* save = new QPushButton("&Save", this);
  save->setObjectName("waveSaveButton");
  auto* info = new QPushButton("&Info", this);
  info->setObjectName("waveInfoButton");
  // Without focus, the buttons never take it from the picture when clicked.
  for (QPushButton* b : {save, info}) b->setFocusPolicy(Qt::NoFocus);
  bottom->addWidget(normalize_);
  bottom->addWidget(save);
  bottom->addWidget(info);
  layout->addLayout(bottom);

  connect(normalize_, &QCheckBox::toggled, this, [this] { ShowPicture(); });
  connect(save, &QPushButton::clicked, this, &TWaveImageForm::SaveClick);
  connect(info, &QPushButton::clicked, this, &TWaveImageForm::InfoClick);
  // Each cursor move over the control updates the readout through ReadAt.
  connect(control_, &ImageControl::moved, this, &TWaveImageForm::ReadAt);

  // The picture is built before the first sizing, so the control has content when the window takes
  // its size.
  ShowPicture();
  SizeFirstTime();
}

TWaveImageForm::~TWaveImageForm() = default;

bool TWaveImageForm::normalized() const { return normalize_->isChecked(); }
void TWaveImageForm::SetNormalized(bool on) { normalize_->setChecked(on); }
QString TWaveImageForm::xText() const { return x_->text(); }
QString TWaveImageForm::yText() const { return y_->text(); }
QString TWaveImageForm::valueText() const { return value_->text(); }

void TWaveImageForm::ShowPicture() {
  const BandPicture picture = RenderBand(band_, weights_, normalize_->isChecked());
  QImage image(picture.width, picture.height, QImage::Format_BGR888);
  // A null image means allocation failed; the previous picture stays shown.
  if (image.isNull()) {
    Messages::Error(ToQt(kNotEnoughMemory));
    return;
  }
  // RenderBand rows are packed at 3 bytes per pixel, but QImage pads each scan line to 4 bytes, so
  // rows are copied one by one; width 101 gives 303 source bytes into a 304-byte line.
  const auto row = static_cast<std::size_t>(picture.width) * 3;
  for (int l = 0; l < picture.height; ++l)
    std::memcpy(image.scanLine(l), picture.pixels.data() + row * static_cast<std::size_t>(l), row);
  bitmap_ = std::move(image);
  pixmap_ = QPixmap::fromImage(bitmap_);
  // The control gets a pointer to bitmap_, which lives as long as this window.
  control_->SetPicture(pixmap_, &bitmap_, QRect(0, 0, band_.samples, band_.lines));
}

void TWaveImageForm::SizeFirstTime() {
  // Falls back to the primary screen, and to a 1280 x 1024 area when there is no screen at all.
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1280, 1024);
  const FirstSizing sizing = ComputeFirstSizing(area.width(), area.height(), header_.widthMm, header_.lengthMm);
  // The error is shown, but the computed size is still applied.
  if (sizing.zeroWidth) Messages::Error(kAcquisitionLengthZero);
  control_->setFixedSize(sizing.size.width, sizing.size.height);
  adjustSize();
}

void TWaveImageForm::ReadAt(QPoint position) {
  // An empty band has no pixel to read, so the labels keep their text.
  if (band_.samples <= 0 || band_.lines <= 0) return;
  const ViewMapping m =
      MakeViewMapping(ViewSize{control_->width(), control_->height()}, band_.samples, band_.lines);
  const ImagePixel p = CursorPixel(m, position.x(), position.y());
  // Millimetres are the pixel index times the factor, e.g. sample 250 at 0.2 mm per pixel gives
  // 50.
  x_->setText(ToQt(FormatFixed(static_cast<float>(p.s) * mmPerPixelX_, 15, 2)));
  y_->setText(ToQt(FormatFixed(static_cast<float>(p.l) * mmPerPixelY_, 15, 2)));
  bool valid = false;
  // `valid` from Value decides what BandValueText shows for this pixel.
  const float v = band_.Value(p.s, p.l, &valid);
  value_->setText(ToQt(BandValueText(v, valid)));
}

void TWaveImageForm::InfoClick() {
  // One info window is reused; once it has been destroyed, the QPointer turns null and a new one
  // is made on the next click.
  if (info_.isNull()) {
    QPointer<TWaveImageForm> self(this);
    info_ = new TImageInfoForm(this, header_, [self](const std::string& name, const std::string& comments) {
      // Edits confirmed after this window has gone are dropped; otherwise they change only this
      // window's header copy.
      if (self.isNull()) return;
      self->header_.SetName(name);
      self->header_.SetComments(comments);
    });
  }
  info_->show();
  info_->raise();
  info_->activateWindow();
}

void TWaveImageForm::SaveClick() {
  FileDialogRequest request;
  request.filters = {kSaveFilterText, kSaveFilterBitmap};
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (!chosen.accepted()) return;
  // The second filter, the bitmap one, writes a BMP; any other choice writes text.
  if (chosen.filterIndex == 2) {
    SaveBitmap(chosen.files.front());
  } else {
    SaveText(chosen.files.front());
  }
}

bool TWaveImageForm::SaveText(const QString& chosen) {
  std::filesystem::path path = LocalPath(chosen);
  // A bare name gets ".txt", not ".swf".
  if (!path.has_extension()) path += ".txt";
  const std::string text = SingleWaveText(band_);
  // WriteBytes writes atomically and shows its own error.
  return WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool TWaveImageForm::SaveBitmap(const QString& chosen) {
  std::filesystem::path path = LocalPath(chosen);
  if (!path.has_extension()) path += ".bmp";
  // The picture as shown: stretched over the image control.
  QImage shown(control_->size(), QImage::Format_RGB888);
  if (shown.isNull()) {
    Messages::Error(ToQt(kNotEnoughMemory));
    return false;
  }
  {
    QPainter p(&shown);
    // The whole band is scaled to the control's size; a 500 x 400 band in a 250 x 200 control is
    // halved.
    p.drawImage(QRectF(shown.rect()), bitmap_, QRectF(0, 0, band_.samples, band_.lines));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The BMP is encoded in memory first so the file is written atomically through WriteBytes.
  buffer.open(QIODevice::WriteOnly);
  if (!shown.save(&buffer, "BMP")) {
    // An encoding failure reports the same message as a write failure, naming the target path.
    Messages::Error("Cannot write file " + QString::fromLocal8Bit(path.string().c_str()));
    return false;
  }
  return WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size())));
}

}  // namespace orv::ui
