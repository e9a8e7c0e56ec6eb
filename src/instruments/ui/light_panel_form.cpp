/*
 * Builds the "Light Panel" window: for each relay, a checkable button and a read-only
 * operating-time field in one of three group boxes, with the IR shutter's two radio buttons under
 * the uncaptioned group. Button clicks go straight to the relay controller. The lifetime store is
 * loaded first. A TUpdateLifetimes counter is then built on it with a relay-state query and a
 * display callback, and it reports minute counts from its own thread; those counts are posted back
 * to the GUI thread. Closing only hides the window.
 */
#include "instruments/ui/light_panel_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>

namespace orv::ui {

TRelePanelForm::TRelePanelForm(std::shared_ptr<TTRPRele> rele, const std::filesystem::path& folder, QWidget* parent, Clock& clock)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      rele_(std::move(rele)),
      store_(folder) {
  setObjectName("lightPanelForm");
  setWindowTitle("Light Panel");
  // Each entry places one relay: its group box index, its button caption and its relay number,
  // which is also its index into buttons_ and fields_.
  struct Slot {
    int group;  // 0 VNIR, 1 IR, 2 no caption
    const char* caption;
    int relay;
  };
  static constexpr Slot kSlots[] = {{0, "Lightline", 0}, {1, "Lightline", 1}, {0, "Cylinder", 2},
                                    {1, "Cilynder", 3},  {0, "BackLight", 4}, {2, "Filter Wheel", 5},
                                    {2, "XY Probe", 6},  {1, "BackLight", 7}};
  auto* layout = new QHBoxLayout(this);
  QGroupBox* groups[3] = {new QGroupBox("VNIR Station", this), new QGroupBox("IR Station", this),
                          new QGroupBox(QString(), this)};
  QGridLayout* grids[3];
  // The next free grid row in each group, so buttons stack downward in table order.
  int rows[3] = {0, 0, 0};
  for (int g = 0; g < 3; ++g) {
    grids[g] = new QGridLayout(groups[g]);
    layout->addWidget(groups[g]);
  }
  for (const Slot& s : kSlots) {
    auto* b = new QPushButton(s.caption, groups[s.group]);
    b->setObjectName(QString("relayButton%1").arg(s.relay));
    b->setCheckable(true);
    b->setAutoDefault(false);
    auto* f = new QLineEdit("na", groups[s.group]);
    f->setObjectName(QString("lifetimeField%1").arg(s.relay));
    f->setReadOnly(true);
    f->setFixedWidth(90);
    grids[s.group]->addWidget(b, rows[s.group], 0);
    grids[s.group]->addWidget(f, rows[s.group], 1);
    ++rows[s.group];
    buttons_[static_cast<std::size_t>(s.relay)] = b;
    fields_[static_cast<std::size_t>(s.relay)] = f;
    // The relay number is captured by value, so each button switches only its own relay; `down` is
    // the button's new checked state.
    connect(b, &QPushButton::clicked, this, [this, relay = s.relay](bool down) { RelayClick(relay, down); });
  }
  auto* shutter = new QGroupBox("IR Shutter", this);
  auto* sl = new QHBoxLayout(shutter);
  open_ = new QRadioButton("Open", shutter);
  open_->setObjectName("irShutterOpen");
  close_ = new QRadioButton("Close", shutter);
  close_->setObjectName("irShutterClose");
  sl->addWidget(open_);
  sl->addWidget(close_);
  grids[2]->addWidget(shutter, rows[2], 0, 1, 2);
  connect(open_, &QRadioButton::clicked, this, [this] { rele_->PulseOpen(10); });
  connect(close_, &QRadioButton::clicked, this, [this] { rele_->PulseClose(11); });
  // Buttons start from the relays' real states; setChecked does not emit clicked, so this sync
  // sends nothing to the relays.
  for (int r = 0; r < kLifetimeCount; ++r) buttons_[static_cast<std::size_t>(r)]->setChecked(rele_->GetState(r));

  // The store is loaded before the counter is built on it, and the fields show the loaded counts
  // at once instead of "na".
  store_.Load();
  ShowCounts(store_.minutes());
  counter_ = std::make_unique<TUpdateLifetimes>(
      store_, [this](int r) { return rele_->GetState(r); },
      [this](const std::array<std::uint32_t, kLifetimeCount>& m) {
        // This callback runs on the counting thread, so the array is copied into a queued call and
        // the fields are set on the GUI thread.
        QMetaObject::invokeMethod(this, [this, m] { ShowCounts(m); }, Qt::QueuedConnection);
      },
      clock);
  counter_->Start();
  setFixedSize(sizeHint());
}

TRelePanelForm::~TRelePanelForm() {
  counter_.reset();  // stops and joins the counting thread before the store goes
}

void TRelePanelForm::ShowCounts(const std::array<std::uint32_t, kLifetimeCount>& minutes) {
  for (int r = 0; r < kLifetimeCount; ++r)
    fields_[static_cast<std::size_t>(r)]->setText(QString::fromStdString(FormatLampMinutes(minutes[static_cast<std::size_t>(r)])));
}

void TRelePanelForm::RelayClick(int relay, bool down) {
  // A relay that did not switch springs back, so the button always shows what the relay does.
  if (rele_->SetRelay(relay, down) < 0) relayButton(relay)->setChecked(rele_->GetState(relay));
}

// Ignoring the close keeps the form, its counter thread and its store alive, so the window can be
// shown again as it was.
void TRelePanelForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

}  // namespace orv::ui
