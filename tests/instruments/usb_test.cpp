/*
 * Tests the FTDI D2XX binding and the shutter and device listing built on it. A binding whose
 * library cannot be loaded reports not loaded with a reason, and its table still answers every
 * call with FT_OK. The shutter and listing tests run against a fake USB whose devices record each
 * written byte, each write time on a shared manual clock, and whether they are still open.
 */
#include <gtest/gtest.h>

#include "instruments/fake_usb.h"
#include "instruments/ftd2xx_binding.h"
#include "instruments/usb_shutter.h"

namespace orv {
namespace {

TEST(Ftd2xx, WithoutTheLibraryNoDevicesAndEveryCallSucceeds) {
  auto b = Ftd2xxBinding::Load("/nonexistent/libftd2xx.so", true);
  EXPECT_FALSE(b->loaded());
  EXPECT_FALSE(b->loadError().empty());
  const Ftd2xxApi& a = b->api();
  // n starts at 77, so reading 0 afterwards shows the call really wrote a count of zero.
  ftd2xx::DWORD n = 77;
  EXPECT_EQ(a.ListDevicesNumber(&n, nullptr, ftd2xx::FT_LIST_NUMBER_ONLY), ftd2xx::FT_OK);
  EXPECT_EQ(n, 0u);
  ftd2xx::FT_HANDLE h = nullptr;
  EXPECT_EQ(a.Open(0, &h), ftd2xx::FT_OK);
  EXPECT_EQ(h, nullptr);  // outputs are left alone
  // q starts at 5, so reading 5 afterwards shows GetQueueStatus wrote nothing.
  ftd2xx::DWORD q = 5;
  EXPECT_EQ(a.GetQueueStatus(h, &q), ftd2xx::FT_OK);
  EXPECT_EQ(q, 5u);
  std::uint8_t byte = 1;
  ftd2xx::DWORD w = 0;
  EXPECT_EQ(a.Write(h, &byte, 1, &w), ftd2xx::FT_OK);
  EXPECT_EQ(a.SetBitMode(h, 0xFF, 1), ftd2xx::FT_OK);
  EXPECT_TRUE(ListUsbDevices(a, 0, 0).empty());
  // A library without the entry points is no better than none.
  auto libc = Ftd2xxBinding::Load("libc.so.6", false);
  EXPECT_FALSE(libc->loaded());
  // The reason names FT_Open, so a library that opens but lacks an entry point is reported by the
  // symbol it lacks.
  EXPECT_NE(libc->loadError().find("FT_Open"), std::string::npos);
}

TEST(UsbShutter, CommandBytesAndTheirTiming) {
  ManualClock clock;
  test::FakeUsb usb;
  usb.clock = &clock;
  usb.devices.resize(1);
  // FromTable wraps the fake's function table, so the shutter code drives the recorded fake
  // devices instead of a real library.
  auto b = Ftd2xxBinding::FromTable(usb.Table());
  UsbShutter s;
  ASSERT_EQ(b->api().Open(0, &s.handle), ftd2xx::FT_OK);
  // Every written byte carries these base bits: open writes 0x34 and close 0x32, and each is
  // followed by 0x3F, as the expected bytes show.
  s.baseBits = 0x30;
  EXPECT_EQ(OpenShutter(b->api(), s, clock), 0);
  EXPECT_EQ(s.state, 15);
  EXPECT_EQ(CloseShutter(b->api(), s, clock), 0);
  EXPECT_EQ(usb.devices[0].written, (std::vector<std::uint8_t>{0x34, 0x3F, 0x32, 0x3F}));
  // Each command byte is held 120 clock units before its 0x3F follows; close starts at 120 with no
  // extra wait, so its 0x3F lands at 240.
  EXPECT_EQ(usb.devices[0].writeTimes, (std::vector<std::int64_t>{0, 120, 120, 240}));
}

TEST(UsbDevices, IdentityFilterAndTexts) {
  test::FakeUsb usb;
  usb.devices.resize(3);
  usb.devices[0].serial = "FT1234567890ABCD";  // a full 16-character field
  usb.devices[0].description = std::string(64, 'D');
  usb.devices[1].vid = 0x0403;
  usb.devices[1].pid = 0x6010;
  usb.devices[2].vid = 0x1234;
  const auto api = usb.Table();
  const auto all = ListUsbDevices(api, 0, 0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].serial, "FT1234567890ABCD");
  EXPECT_EQ(all[0].description.size(), 64u);
  EXPECT_EQ(all[2].vid, 0x1234);
  // Only device 1 has both ids; its index stays its position among all devices, not its position
  // in the filtered result.
  const auto some = ListUsbDevices(api, 0x0403, 0x6010);
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0].index, 1);
  for (const auto& d : usb.devices) EXPECT_FALSE(d.opened);  // each closed again
}

}  // namespace
}  // namespace orv
