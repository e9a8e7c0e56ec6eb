/*
 * Tests the DTC410 shutter link from frame bytes up to its settings file. Request frames and
 * parameter layouts are checked against hand-built bytes. The response parser is fed frames from
 * Response in random chunks. Dtc410Controller is driven over test::FakeUsb with a ManualClock, so
 * retries, time-outs and reconnection run in simulated time. UsbRig's `respond` hook decides what
 * each written request gets back. One test uses a real pseudo-terminal and a peer thread for the
 * serial path, and the last ones check the ShutSync ini settings and the TimingDiagram traces.
 */
#include "instruments/dtc410.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "instruments/fake_usb.h"

namespace orv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A response frame written out by hand from the frame layout, independent of the code under test.
Bytes Response(Dtc410Frames frames, std::uint8_t address, std::uint8_t status, std::uint16_t echo, const Bytes& data) {
  // Short layout: start byte, address, status, low byte of the echoed command, data length byte,
  // data, XOR of all earlier bytes, then 0x03; the long layout puts the high bytes of echo and
  // length right after their low bytes.
  Bytes f = {0x02, address, status, static_cast<std::uint8_t>(echo & 0xFF)};
  if (frames == Dtc410Frames::kLong) f.push_back(static_cast<std::uint8_t>(echo >> 8));
  f.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
  if (frames == Dtc410Frames::kLong) f.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  f.insert(f.end(), data.begin(), data.end());
  std::uint8_t x = 0;
  for (auto b : f) x ^= b;
  f.push_back(x);
  f.push_back(0x03);
  return f;
}

TEST(Dtc410Frames, RequestBytes) {
  const Bytes data = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00};
  // Checksum 0x97 is 0x02^0x01^0x99^0x09 followed by the XOR of the data bytes
  // 0x01^0x02^0x03^0x04.
  EXPECT_EQ(BuildRequestFrame(Dtc410Frames::kShort, 1, 0x99, data),
            (Bytes{0x02, 0x01, 0x99, 0x09, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x97, 0x03}));
  // Long: command and length both little-endian 16-bit, checksum over everything before it.
  EXPECT_EQ(BuildRequestFrame(Dtc410Frames::kLong, 7, 0x1234, Bytes{0xAA}),
            (Bytes{0x02, 0x07, 0x34, 0x12, 0x01, 0x00, 0xAA, 0x02 ^ 0x07 ^ 0x34 ^ 0x12 ^ 0x01 ^ 0xAA, 0x03}));
  // With no data the checksum is 0x02^0x01^0x10^0x00 = 0x13.
  EXPECT_EQ(BuildRequestFrame(Dtc410Frames::kShort, 1, 0x10, {}), (Bytes{0x02, 0x01, 0x10, 0x00, 0x13, 0x03}));
  // The short length byte caps data at 255 bytes: 255 + 6 framing bytes = 261, while 256 bytes
  // give an empty vector, the refusal result.
  EXPECT_EQ(BuildRequestFrame(Dtc410Frames::kShort, 1, 0x10, Bytes(255, 0)).size(), 261u);
  EXPECT_TRUE(BuildRequestFrame(Dtc410Frames::kShort, 1, 0x10, Bytes(256, 0)).empty());
  // Long frames carry 8 framing bytes, so 65535 data bytes make 65543; 65536 no longer fits the
  // 16-bit length.
  EXPECT_EQ(BuildRequestFrame(Dtc410Frames::kLong, 1, 0x10, Bytes(65535, 0)).size(), 65543u);
  EXPECT_TRUE(BuildRequestFrame(Dtc410Frames::kLong, 1, 0x10, Bytes(65536, 0)).empty());
}

TEST(Dtc410Frames, ParameterLayouts) {
  // In bypass the 16-bit words are 1000, 300+20 = 320 (0x0140), 40+500 = 540 (0x021C) and 600,
  // then a bpmode byte of 1.
  ShutPar p{1000, 20, 300, 40, 500, 600, 700, true};
  // Bypass: raise + time, down + acquisition delay.
  EXPECT_EQ(*ParameterBytes(p, true), (std::array<std::uint8_t, 9>{0xE8, 0x03, 0x40, 0x01, 0x1C, 0x02, 0x58, 0x02, 1}));
  // The normal layout sends 1000, a zero word, 500 and 600 without sums, and its last byte follows
  // bpmode, now 0.
  p.bpmode = false;
  EXPECT_EQ(*ParameterBytes(p, false), (std::array<std::uint8_t, 9>{0xE8, 0x03, 0, 0, 0xF4, 0x01, 0x58, 0x02, 0}));
  // Sums that do not fit 16 bits are refused in bypass; the normal layout has no sums.
  struct Case {
    std::uint16_t raise, time, down, acq;
    bool ok;
  };
  // Traced: 65535+0 fits; 65535+1 = 65536 does not; 30000+35535 and 1+65534 both reach exactly
  // 65535; 1+65535 and 40000+40000 overflow.
  for (const Case c : {Case{65535, 0, 0, 0, true}, Case{65535, 1, 0, 0, false}, Case{30000, 35535, 1, 65534, true},
                       Case{0, 0, 1, 65535, false}, Case{40000, 40000, 0, 0, false}}) {
    ShutPar q;
    q.ShutRaiseDelay = c.raise;
    q.ShutTime = c.time;
    q.ShutDownDelay = c.down;
    q.acqDelay = c.acq;
    EXPECT_EQ(ParameterBytes(q, true).has_value(), c.ok) << c.raise << " " << c.time << " " << c.down << " " << c.acq;
    EXPECT_TRUE(ParameterBytes(q, false).has_value());
  }
}

// Feeds bytes in random chunks.
void FeedInChunks(Dtc410ResponseParser& p, const Bytes& bytes, std::mt19937& rng) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Chunks of 1 to 9 bytes, so over many rounds a frame gets split at every position.
    const std::size_t n = std::min<std::size_t>(bytes.size() - i, 1 + rng() % 9);
    p.Feed(std::span(bytes).subspan(i, n));
    i += n;
  }
}

TEST(Dtc410Parser, FramesInAnyChunksAfterNoiseAndForeignAnswers) {
  // The fixed seed makes chunk boundaries reproducible; the engine keeps running across rounds and
  // variants, so each round splits the stream differently.
  std::mt19937 rng(7);
  for (const Dtc410Frames frames : {Dtc410Frames::kShort, Dtc410Frames::kLong}) {
    for (int round = 0; round < 200; ++round) {
      // The 0x03 lies outside any frame and must not be taken as a terminator.
      Bytes stream = {0x55, 0xFF, 0x03, 0x00};  // noise before any frame
      // Well formed but echoing 0x42, not the awaited 0x99: the parser must skip it and count it
      // in droppedFrames.
      const Bytes foreign = Response(frames, 1, 9, 0x42, {1, 2, 3});
      stream.insert(stream.end(), foreign.begin(), foreign.end());
      // The data holds 0x02 and 0x03, so the parser has to go by the length field rather than scan
      // for start or end bytes.
      const Bytes mine = Response(frames, 3, 5, 0x99, {0xDE, 0xAD, 0x02, 0x03});
      stream.insert(stream.end(), mine.begin(), mine.end());
      Dtc410ResponseParser p;
      p.Reset(frames, 0x99);
      FeedInChunks(p, stream, rng);
      ASSERT_TRUE(p.complete());
      EXPECT_EQ(p.frameResult(), 0);
      EXPECT_EQ(p.rxStatus(), 5);
      EXPECT_EQ(p.rxAddress(), 3);
      EXPECT_EQ(p.rxData(), (Bytes{0xDE, 0xAD, 0x02, 0x03}));
      EXPECT_EQ(p.droppedFrames(), 1);
    }
  }
}

TEST(Dtc410Parser, ChecksumTerminatorAndBounds) {
  Dtc410ResponseParser p;
  Bytes bad = Response(Dtc410Frames::kShort, 1, 0, 0x99, {1, 2});
  // Index 5 is the first data byte (after start, address, status, echo and length), so the stored
  // checksum no longer matches.
  bad[5] ^= 0x10;  // a data bit flipped
  p.Reset(Dtc410Frames::kShort, 0x99);
  p.Feed(bad);
  ASSERT_TRUE(p.complete());
  EXPECT_EQ(p.frameResult(), kShutterChecksum);

  Bytes open = Response(Dtc410Frames::kShort, 1, 0, 0x99, {});
  // Any last byte other than 0x03 ends the frame with a terminator error.
  open.back() = 0x04;
  p.Reset(Dtc410Frames::kShort, 0x99);
  p.Feed(open);
  ASSERT_TRUE(p.complete());
  EXPECT_EQ(p.frameResult(), kShutterTerminator);

  // The short variant echoes only the command's low byte.
  p.Reset(Dtc410Frames::kShort, 0x1299);
  // Only the low byte 0x99 of 0x1299 is compared, so this frame completes.
  p.Feed(Response(Dtc410Frames::kShort, 1, 0, 0x99, {}));
  EXPECT_TRUE(p.complete());

  // A hostile length: the buffer never holds more than the largest frame, and a flood of bytes is taken.
  p.Reset(Dtc410Frames::kLong, 0x99);
  // A long header declaring 65535 data bytes with echo 0x0098, not the awaited 0x99; the following
  // megabyte of start bytes must be taken without the buffer growing past one maximal long frame,
  // 65535 + 9 framing bytes.
  p.Feed(Bytes{0x02, 1, 0, 0x98, 0x00, 0xFF, 0xFF});
  Bytes flood(1 << 20, 0x02);
  p.Feed(flood);
  EXPECT_LE(p.buffered(), 65535u + 9u);
  EXPECT_FALSE(p.complete());
}

// Device 0 has a foreign vendor id and must be left out of the listing; device 1 is the one the
// controller opens, and its `written` bytes record every request.
struct UsbRig {
  ManualClock clock;
  test::FakeUsb usb;
  std::vector<Dtc410Event> events;
  std::unique_ptr<Dtc410Controller> ctl;

  explicit UsbRig(Dtc410LinkSettings s = {}) {
    usb.clock = &clock;
    usb.devices.resize(2);
    usb.devices[0].vid = 0x1111;
    usb.devices[1].serial = "DTC0001";
    s.link = 1;
    s.usbVendorId = 0x0403;
    s.usbProductId = 0x6001;
    ctl = std::make_unique<Dtc410Controller>(s, Ftd2xxBinding::FromTable(usb.Table()), clock);
    // Events are kept in arrival order so tests can check their kind, count and result.
    ctl->SetNotifier([this](const Dtc410Event& e) { events.push_back(e); });
  }
  int Requests() const {
    int n = 0;
    for (std::uint8_t b : usb.devices[1].written) n += b == 0x02 ? 1 : 0;  // frames here carry no 0x02 inside
    return n;
  }
};

TEST(Dtc410Controller, StatusDataAndTheRetriesOfASilentPeer) {
  UsbRig rig;
  // Before Open, Send refuses with -1 and sets kShutterNotReady without writing.
  EXPECT_EQ(rig.ctl->Send(0x10, {}), -1);  // not open
  EXPECT_EQ(rig.ctl->result(), kShutterNotReady);
  ASSERT_TRUE(rig.ctl->Open(0)) << rig.ctl->openError();
  ASSERT_EQ(rig.ctl->usbDevices().size(), 1u);  // the other device is another vendor's
  EXPECT_EQ(rig.ctl->usbDevices()[0].serial, "DTC0001");
  // Opening purges the device once.
  EXPECT_EQ(rig.usb.devices[1].purges, 1);

  // Every request gets status 5 and two data bytes, echoing 0x99, the command SendParametersNormal
  // uses.
  rig.usb.respond = [](int, const Bytes&) { return Response(Dtc410Frames::kShort, 1, 5, 0x99, {0x0A, 0x0B}); };
  rig.ctl->parameters() = ShutPar{1, 2, 3, 4, 0, 4, 0, false};
  // A valid answer's status comes back negated: status 5 gives -5.
  EXPECT_EQ(rig.ctl->SendParametersNormal(), -5);
  EXPECT_EQ(rig.ctl->response().rxData(), (Bytes{0x0A, 0x0B}));
  // With ShutPar{1,2,3,4,0,4,0,false} the normal layout sends words 1, 0, 0 and 4 and a zero
  // bpmode byte; the values 2, 3 and 4 of fields two to four do not appear.
  EXPECT_EQ(rig.usb.devices[1].written,
            (Bytes{0x02, 0x01, 0x99, 0x09, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                   0x02 ^ 0x01 ^ 0x99 ^ 0x09 ^ 0x01 ^ 0x04, 0x03}));

  // Silence: three attempts, each waiting the full time-out, two retries and one failure.
  rig.usb.respond = nullptr;
  // Cleared so that Requests counts only the next Send.
  rig.usb.devices[1].written.clear();
  const std::int64_t t0 = rig.clock.NowMs();
  // Without a reply Send still returns 0, since no status arrived; the outcome is only in
  // result().
  EXPECT_EQ(rig.ctl->Send(0x20, Bytes{1}), 0);
  EXPECT_EQ(rig.ctl->result(), kShutterNoResponse);
  EXPECT_EQ(rig.Requests(), 3);
  // Three full waits span at least 1500 ms on the manual clock; the upper bound keeps them from
  // adding much more.
  EXPECT_GE(rig.clock.NowMs() - t0, 1500);
  EXPECT_LT(rig.clock.NowMs() - t0, 1600);
  ASSERT_EQ(rig.events.size(), 3u);
  // Retry events count from 1; the final failure carries the result and a count of 0.
  EXPECT_EQ(rig.events[0].kind, Dtc410Event::Kind::kRetry);
  EXPECT_EQ(rig.events[0].count, 1);
  EXPECT_EQ(rig.events[1].kind, Dtc410Event::Kind::kRetry);
  EXPECT_EQ(rig.events[1].count, 2);
  EXPECT_EQ(rig.events[2].kind, Dtc410Event::Kind::kFailure);
  EXPECT_EQ(rig.events[2].result, kShutterNoResponse);
  EXPECT_EQ(rig.events[2].count, 0);
  // One failed Send counts as a single error, however many attempts it made.
  EXPECT_EQ(rig.ctl->errorCount(), 1);
}

TEST(Dtc410Controller, StaleAndUntrustworthyStatusesAreNotSubtracted) {
  UsbRig rig;
  ASSERT_TRUE(rig.ctl->Open(0));
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes&)> reply;
    std::int32_t result;
    int requests;
  };
  // Every faulty answer carries status 7, so a returned -7 would show it was subtracted. A wrong
  // echo is treated like silence and retried (3 requests); checksum and terminator errors end the
  // Send after 1 request. The last case checks that nothing from earlier answers carries over.
  const Case cases[] = {
      {"answer to another command, status 7", [](const Bytes&) { return Response(Dtc410Frames::kShort, 1, 7, 0x55, {}); },
       kShutterNoResponse, 3},
      {"checksum wrong, status 7",
       [](const Bytes&) {
         Bytes r = Response(Dtc410Frames::kShort, 1, 7, 0x99, {});
         // With no data, index 5 is the checksum byte itself.
         r[5] ^= 1;
         return r;
       },
       kShutterChecksum, 1},
      {"terminator wrong, status 7",
       [](const Bytes&) {
         Bytes r = Response(Dtc410Frames::kShort, 1, 7, 0x99, {});
         r.back() = 0;
         return r;
       },
       kShutterTerminator, 1},
      {"status 0 after a status-7 answer", [](const Bytes&) { return Response(Dtc410Frames::kShort, 1, 0, 0x99, {}); },
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.usb.respond = [&](int, const Bytes& req) { return c.reply(req); };
    rig.usb.devices[1].written.clear();
    EXPECT_EQ(rig.ctl->Send(0x99, {}), 0);
    EXPECT_EQ(rig.ctl->result(), c.result);
    EXPECT_EQ(rig.Requests(), c.requests);
  }
}

TEST(Dtc410Controller, NotReadyBeyondMaxErrorsAndReconnection) {
  Dtc410LinkSettings s;
  s.maxRetries = 0;
  // No retries, and more than one error makes the controller not ready.
  s.maxErrors = 1;
  UsbRig rig(s);
  ASSERT_TRUE(rig.ctl->Open(0));
  EXPECT_EQ(rig.ctl->Send(1, {}), 0);  // errorCount 1: still ready
  EXPECT_TRUE(rig.ctl->ready());
  EXPECT_EQ(rig.ctl->Send(1, {}), 0);  // errorCount 2 > 1
  EXPECT_FALSE(rig.ctl->ready());
  rig.usb.devices[1].written.clear();
  // Once not ready, Send refuses without writing anything.
  EXPECT_EQ(rig.ctl->Send(1, {}), -1);
  EXPECT_EQ(rig.ctl->result(), kShutterNotReady);
  EXPECT_TRUE(rig.usb.devices[1].written.empty());

  // With automatic reconnection the device is closed, 15.4 s pass, and it is opened again.
  Dtc410LinkSettings a = s;
  a.autoReconnect = true;
  UsbRig again(a);
  ASSERT_TRUE(again.ctl->Open(0));
  again.ctl->Send(1, {});
  // Opens are counted before the failing Send so that a new open shows up.
  const int opens = again.usb.opens;
  const std::int64_t t0 = again.clock.NowMs();
  again.ctl->Send(1, {});
  // The 15.4 s are measured on the manual clock.
  EXPECT_GE(again.clock.NowMs() - t0, 15400);
  EXPECT_GT(again.usb.opens, opens);
  EXPECT_TRUE(again.ctl->open());
  EXPECT_TRUE(again.ctl->ready());
  ASSERT_FALSE(again.events.empty());
  EXPECT_EQ(again.events.back().kind, Dtc410Event::Kind::kReconnection);
  // Echo 1 matches command 1, and a good answer resets errorCount to 0.
  again.usb.respond = [](int, const Bytes&) { return Response(Dtc410Frames::kShort, 1, 0, 1, {}); };
  EXPECT_EQ(again.ctl->Send(1, {}), 0);
  EXPECT_EQ(again.ctl->result(), 0);
  EXPECT_EQ(again.ctl->errorCount(), 0);
}

TEST(Dtc410Controller, RefusedRequestsSendNothing) {
  UsbRig rig;
  ASSERT_TRUE(rig.ctl->Open(0));
  // 256 data bytes do not fit a short frame, as in RequestBytes.
  EXPECT_EQ(rig.ctl->Send(0x10, Bytes(256, 0)), -1);
  // The bypass sum 65000 + 1000 = 66000 exceeds 16 bits, so both parameter sends refuse before
  // writing.
  rig.ctl->parameters() = ShutPar{0, 65000, 1000, 0, 0, 0, 0, true};
  EXPECT_EQ(rig.ctl->SendParameters(), -1);
  EXPECT_EQ(rig.ctl->SendStoredLayout(), -1);  // bpmode asks for the bypass layout
  EXPECT_TRUE(rig.usb.devices[1].written.empty());
  rig.usb.respond = [](int, const Bytes&) { return Response(Dtc410Frames::kShort, 1, 0, 0x99, {}); };
  rig.ctl->parameters().bpmode = false;
  EXPECT_EQ(rig.ctl->SendStoredLayout(), 0);  // the normal layout has no sums
  // Index 4 is the first data byte, the low byte of the first word, here 0.
  EXPECT_EQ(rig.usb.devices[1].written[4], 0x00);
}

TEST(Dtc410Controller, LargeUsbQueueIsReadInPieces) {
  Dtc410LinkSettings s;
  s.frames = Dtc410Frames::kLong;
  UsbRig rig(s);
  ASSERT_TRUE(rig.ctl->Open(0));
  // 30000 data bytes need the long frame's 16-bit length.
  const Bytes data(30000, 0x5A);
  rig.usb.respond = [&](int, const Bytes&) {
    Bytes r(12000, 0x11);  // noise before the answer
    const Bytes f = Response(Dtc410Frames::kLong, 1, 0, 0x0199, data);
    r.insert(r.end(), f.begin(), f.end());
    return r;
  };
  EXPECT_EQ(rig.ctl->Send(0x0199, {}), 0);
  EXPECT_EQ(rig.ctl->result(), 0);
  EXPECT_EQ(rig.ctl->response().rxData(), data);
  // The queue, 12000 noise bytes plus a frame of 30009, must be drained in reads of under 10240
  // bytes each.
  EXPECT_LT(rig.usb.largestRead, 10240u);
}

TEST(Dtc410Controller, SerialLinkOverAPty) {
  // The tcp form of a port is for Modbus only.
  ::setenv("ORVALEN_COM7", "tcp:127.0.0.1:1502", 1);
  Dtc410Controller tcp(Dtc410LinkSettings{});
  EXPECT_FALSE(tcp.Open(7));
  EXPECT_NE(tcp.openError().find("serial line"), std::string::npos);
  EXPECT_EQ(tcp.Send(1, {}), -1);
  EXPECT_EQ(tcp.result(), kShutterNotReady);

  // The controller opens the slave side of this pseudo-terminal by name, and the peer thread talks
  // on the master.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  ::setenv("ORVALEN_COM7", ::ptsname(master), 1);
  Dtc410LinkSettings s;
  // A 200 ms time-out keeps the unanswered second request short.
  s.timeoutMs = 200;
  Dtc410Controller ctl(s);
  ASSERT_TRUE(ctl.Open(7)) << ctl.openError();
  std::atomic<bool> stop{false};
  Bytes got;
  std::thread peer([&] {
    // Answers the first request, in two pieces with a pause between; ignores the second.
    std::uint8_t buf[256];
    int answered = 0;
    while (!stop) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) continue;
      got.insert(got.end(), buf, buf + n);
      // 7 bytes is the full request for command 0x42 with one data byte.
      if (answered == 0 && got.size() >= 7) {
        ++answered;
        // Four bytes, a 30 ms pause, then the rest: the controller has to join a frame split over
        // separate reads.
        const Bytes r = Response(Dtc410Frames::kShort, 1, 0, 0x42, {9, 8, 7});
        ::write(master, r.data(), 4);
        ::usleep(30000);
        ::write(master, r.data() + 4, r.size() - 4);
      }
    }
  });
  EXPECT_EQ(ctl.Send(0x42, Bytes{0x01}), 0);
  EXPECT_EQ(ctl.result(), 0);
  EXPECT_EQ(ctl.response().rxData(), (Bytes{9, 8, 7}));
  // The peer ignores this request, so it ends as kShutterNoResponse.
  EXPECT_EQ(ctl.Send(0x43, {}), 0);
  EXPECT_EQ(ctl.result(), kShutterNoResponse);
  // Closing the line ends a read the peer waits in (the master then reads EIO); the master is closed only once
  // the peer is done with it.
  stop = true;
  ctl.Close();
  peer.join();
  ::close(master);
  // The first request's checksum is 0x02^0x01^0x42^0x01^0x01.
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 7), (Bytes{0x02, 0x01, 0x42, 0x01, 0x01, 0x02 ^ 0x01 ^ 0x42 ^ 0x01 ^ 0x01, 0x03}));
  ::unsetenv("ORVALEN_COM7");
}

TEST(ShutSyncIni, SettingsDefaultsProblemsAndRewrite) {
  // The directory name carries the process id, so concurrent test processes do not share a file.
  const auto dir = std::filesystem::temp_directory_path() / ("shutsync_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / kShutSyncFileName;
  std::filesystem::remove(file);

  // With no file every setting has its default and found is false.
  const ShutSyncSettings none = LoadShutSyncSettings(file);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.link.link, 0);
  EXPECT_EQ(none.link.frames, Dtc410Frames::kShort);
  EXPECT_EQ(none.link.address, 1);
  EXPECT_EQ(none.link.port, 1);
  EXPECT_EQ(none.link.baud, 115200);
  EXPECT_EQ(none.link.timeoutMs, 500u);
  EXPECT_EQ(none.link.maxRetries, 2);
  EXPECT_EQ(none.link.maxErrors, 3);
  EXPECT_FALSE(none.link.autoReconnect || none.link.waitForPrevious || none.link.ignoreErrors);
  EXPECT_EQ(none.par, ShutPar{});

  {
    std::ofstream out(file);
    // frames=2 selects kLong. address=300, baud=12345, timeoutMs=abc, ShutRaiseDelay=70000 and
    // ShutTime=-1 are rejected, fall back to defaults (0 for the ShutPar fields) and each add a
    // problem. The [Other] section must survive a save.
    out << "[Link]\nlink=1\nframes=2\naddress=300\nbaud=12345\ntimeoutMs=abc\nmaxRetries=4\nautoReconnect=1\n"
           "[ShutPar]\nShutDelay=100\nShutRaiseDelay=70000\nShutTime=-1\nacqTime=65535\ntriggerTime=9\nbpmode=1\n"
           "[Other]\nkeep=me\n";
  }
  const ShutSyncSettings s = LoadShutSyncSettings(file);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.link.link, 1);
  EXPECT_EQ(s.link.frames, Dtc410Frames::kLong);
  EXPECT_EQ(s.link.address, 1);
  EXPECT_EQ(s.link.baud, 115200);
  EXPECT_EQ(s.link.timeoutMs, 500u);
  EXPECT_EQ(s.link.maxRetries, 4);
  EXPECT_TRUE(s.link.autoReconnect);
  EXPECT_EQ(s.par, (ShutPar{100, 0, 0, 0, 0, 65535, 9, true}));
  ASSERT_EQ(s.problems.size(), 5u);  // address, baud, timeoutMs, ShutRaiseDelay, ShutTime
  // The first problem is the address line and quotes it as written.
  EXPECT_NE(s.problems[0].find("address=300"), std::string::npos);

  ShutPar p{1, 2, 3, 4, 5, 6, 7, false};
  // SaveShutPar rewrites the ShutPar values; link=1 and the [Other] key must read back unchanged.
  ASSERT_TRUE(SaveShutPar(file, p));
  const ShutSyncSettings back = LoadShutSyncSettings(file);
  EXPECT_EQ(back.par, p);
  EXPECT_EQ(back.link.link, 1);
  EXPECT_EQ(IniFile::Load(file)->ReadString("Other", "keep", ""), "me");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv

#include "instruments/timing_diagram.h"

namespace orv {
namespace {

using Points = std::vector<std::pair<double, double>>;

TEST(TimingDiagram, TracesOfBothModes) {
  // Normal mode: the shutter is low until 100, rises to 105 (+5), stays open until 305 (+200) and
  // is closed at 311 (+6). Acquisition runs from 311+300 = 611 to 611+400 = 1011. The trigger
  // steps up at 50 and holds to the end at 1011.
  ShutPar p{100, 5, 200, 6, 300, 400, 50, false};
  auto t = TimingDiagram(p);
  EXPECT_STREQ(t[0].name, "Shutter");
  EXPECT_EQ(t[0].points, (Points{{0, 0}, {100, 0}, {105, 1}, {305, 1}, {311, 0}, {611, 0}, {1011, 0}}));
  EXPECT_EQ(t[1].points, (Points{{0, 0.01}, {611, 0.01}, {611, 1}, {1011, 1}, {1011, 0.01}}));
  EXPECT_EQ(t[2].points, (Points{{0, -0.01}, {50, -0.01}, {50, 1.5}, {1011, 1.5}}));
  p.bpmode = true;
  p.triggerTime = 2000;  // beyond the acquisition: the other traces are drawn up to it
  t = TimingDiagram(p);
  // In bypass the shutter stays open over the whole drawing, and acquisition is timed from 0: 300
  // to 300+400 = 700.
  EXPECT_EQ(t[0].points, (Points{{0, 1}, {2000, 1}}));
  EXPECT_EQ(t[1].points, (Points{{0, 0.01}, {300, 0.01}, {300, 1}, {700, 1}, {700, 0.01}}));
  EXPECT_EQ(t[2].points, (Points{{0, -0.01}, {2000, -0.01}, {2000, 1.5}}));
  // Values whose 16-bit sums would wrap are drawn where they are.
  const ShutPar big{65535, 65535, 65535, 65535, 65535, 65535, 0, false};
  // Six 65535 values are summed in double to 393210 instead of wrapping at 16 bits.
  EXPECT_EQ(TimingDiagram(big)[1].points.back().first, 6.0 * 65535);
}

}  // namespace
}  // namespace orv
