// A stand-in for the FTDI library, as a table of functions over one shared state: devices with their
// identities, what was written to each, and a responder that turns a written request into queued bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "instruments/ftd2xx_binding.h"
#include "instruments/clock.h"

namespace orv::test {

// One simulated device. Every handle call reaches it through Dev, which rejects it while opened is
// false. Write appends to written and writeTimes, the responder's reply lands in rxQueue, and Read
// drains it.
struct FakeUsbDevice {
  // GetDeviceInfo packs these as (vid << 16) | pid, so the defaults report the id 0x04036001.
  std::uint16_t vid = 0x0403;
  std::uint16_t pid = 0x6001;
  std::string serial;
  std::string description;
  bool opened = false;
  std::vector<std::uint8_t> written;
  // Holds one entry per Write call, not per byte, and 0 when no clock is set.
  std::vector<std::int64_t> writeTimes;   // clock time of each write call
  std::deque<std::uint8_t> rxQueue;
  // Counts every Purge call, whatever its mask.
  int purges = 0;
};

// The table entries are captureless lambdas, so they reach this state only through the static
// Current() pointer. The most recent Table() call therefore decides which fake every entry acts
// on, and that fake must stay alive while the table is used.
struct FakeUsb {
  std::vector<FakeUsbDevice> devices;
  // Called once per Write with the device index and exactly the bytes written. Its reply is
  // appended to that device's rxQueue. When empty, writes queue nothing.
  std::function<std::vector<std::uint8_t>(int device, const std::vector<std::uint8_t>& request)> respond;
  Clock* clock = nullptr;
  int opens = 0;
  int closes = 0;
  // The greatest byte count ever asked of Read, recorded even when fewer bytes were queued.
  std::uint32_t largestRead = 0;

  FakeUsb() = default;
  // Copying is deleted because Current() points at this exact object; a copy's devices would never
  // be reached.
  FakeUsb(const FakeUsb&) = delete;
  FakeUsb& operator=(const FakeUsb&) = delete;
  // A controller that outlives its fake (an earlier rig in the same test) then finds no device to close.
  ~FakeUsb() {
    // Only clears the pointer if this fake is the current one, so destroying an older fake leaves
    // a newer one's table working.
    if (Current() == this) Current() = nullptr;
  }

  // The function-local static gives one process-wide slot shared by all tables.
  static FakeUsb*& Current() {
    static FakeUsb* current = nullptr;
    return current;
  }
  // Handles are index + 1, so a null handle maps to -1 and is rejected by Dev.
  static int IndexOf(ftd2xx::FT_HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)) - 1; }
  static FakeUsbDevice* Dev(ftd2xx::FT_HANDLE h) {
    const int i = IndexOf(h);
    FakeUsb* u = Current();
    // A missing fake, an out-of-range index and a closed device all give nullptr, which each
    // handle call turns into status 1.
    if (u == nullptr || i < 0 || i >= static_cast<int>(u->devices.size()) || !u->devices[i].opened) return nullptr;
    return &u->devices[i];
  }

  // Sets Current() before building the entries, so this must run before any entry is called.
  Ftd2xxApi Table() {
    using namespace ftd2xx;
    Current() = this;
    Ftd2xxApi a;
    a.ListDevicesNumber = [](void* n, void*, DWORD flags) -> FT_STATUS {
      // Any flags other than the number-only request fail with status 4 and leave the output
      // untouched.
      if (flags != FT_LIST_NUMBER_ONLY) return 4;
      *static_cast<DWORD*>(n) = static_cast<DWORD>(Current()->devices.size());
      return FT_OK;
    };
    a.Open = [](int i, FT_HANDLE* h) -> FT_STATUS {
      FakeUsb* u = Current();
      // An out-of-range or already open device fails with status 2, so a second Open of one device
      // fails until Close.
      if (i < 0 || i >= static_cast<int>(u->devices.size()) || u->devices[i].opened) return 2;
      u->devices[i].opened = true;
      ++u->opens;
      *h = reinterpret_cast<FT_HANDLE>(static_cast<std::intptr_t>(i + 1));
      return FT_OK;
    };
    a.Close = [](FT_HANDLE h) -> FT_STATUS {
      FakeUsbDevice* d = Dev(h);
      if (d == nullptr) return 1;
      d->opened = false;
      ++Current()->closes;
      return FT_OK;
    };
    a.GetDeviceInfo = [](FT_HANDLE h, ULONG* type, DWORD* id, char* serial, char* desc, void*) -> FT_STATUS {
      FakeUsbDevice* d = Dev(h);
      if (d == nullptr) return 1;
      *type = 5;
      *id = (DWORD{d->vid} << 16) | d->pid;
      // Copies at most kSerialNumberSize and kDescriptionSize bytes into the caller's buffers.
      std::strncpy(serial, d->serial.c_str(), kSerialNumberSize);
      std::strncpy(desc, d->description.c_str(), kDescriptionSize);
      return FT_OK;
    };
    a.Purge = [](FT_HANDLE h, ULONG mask) -> FT_STATUS {
      FakeUsbDevice* d = Dev(h);
      if (d == nullptr) return 1;
      // Only the RX bit drops queued reply bytes; the counter still counts every call.
      if (mask & FT_PURGE_RX) d->rxQueue.clear();
      ++d->purges;
      return FT_OK;
    };
    a.Write = [](FT_HANDLE h, void* buf, DWORD n, DWORD* written) -> FT_STATUS {
      FakeUsbDevice* d = Dev(h);
      if (d == nullptr) return 1;
      FakeUsb* u = Current();
      const auto* b = static_cast<const std::uint8_t*>(buf);
      d->written.insert(d->written.end(), b, b + n);
      d->writeTimes.push_back(u->clock != nullptr ? u->clock->NowMs() : 0);
      *written = n;
      // The reply is queued right after the write, so a GetQueueStatus straight after sees it.
      // Replies to successive writes are concatenated.
      if (u->respond) {
        const auto reply = u->respond(IndexOf(h), std::vector<std::uint8_t>(b, b + n));
        d->rxQueue.insert(d->rxQueue.end(), reply.begin(), reply.end());
      }
      return FT_OK;
    };
    a.GetQueueStatus = [](FT_HANDLE h, DWORD* rx) -> FT_STATUS {
      FakeUsbDevice* d = Dev(h);
      if (d == nullptr) return 1;
      *rx = static_cast<DWORD>(d->rxQueue.size());
      return FT_OK;
    };
    a.Read = [](FT_HANDLE h, void* buf, DWORD n, DWORD* got) -> FT_STATUS {
      FakeUsbDevice* d = Dev(h);
      if (d == nullptr) return 1;
      FakeUsb* u = Current();
      if (n > u->largestRead) u->largestRead = n;
      DWORD k = 0;
      auto* b = static_cast<std::uint8_t*>(buf);
      // Stops when the queue runs dry, so it returns fewer than n bytes, even 0, with FT_OK and
      // never waits.
      while (k < n && !d->rxQueue.empty()) {
        b[k++] = d->rxQueue.front();
        d->rxQueue.pop_front();
      }
      *got = k;
      return FT_OK;
    };
    return a;
  }
};

}  // namespace orv::test
