// A stand-in for the FTDI D2XX library, loaded by the program the way it loads the real one. Devices come
// from $FAKE_FTD2XX_DEVICES ("vid:pid:serial:description" items separated by ","; numbers in hex); every
// open, write and close is appended to $FAKE_FTD2XX_LOG with a millisecond time. A device whose description
// starts with "DTC410" answers each short-frame request with status $FAKE_FTD2XX_STATUS (default 0) and the
// request's data.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using FT_STATUS = ULONG;
using FT_HANDLE = void*;

// One fake device; rx queues the answers FT_Write produces until FT_Read hands them out.
struct Device {
  unsigned vid = 0, pid = 0;
  std::string serial, description;
  bool open = false;
  std::deque<std::uint8_t> rx;
};
std::vector<Device> devices;

void LoadDevices() {
  // Parses the variable only while the list is empty. FT_ListDevices clears the list first, so
  // each listing rereads the variable and also drops open flags and queued bytes.
  if (!devices.empty()) return;
  const char* env = std::getenv("FAKE_FTD2XX_DEVICES");
  if (env == nullptr) return;
  std::string all = env;
  std::size_t start = 0;
  // <= lets the text after the last comma be read as an item; items without all four fields, such
  // as empty ones, are skipped. Example: "1:2:S1:DTC410 box" gives vid 1, pid 2, serial S1 and
  // description "DTC410 box".
  while (start <= all.size()) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    Device d;
    char serial[64] = {}, desc[128] = {};
    if (std::sscanf(item.c_str(), "%x:%x:%63[^:]:%127[^,]", &d.vid, &d.pid, serial, desc) == 4) {
      d.serial = serial;
      d.description = desc;
      devices.push_back(d);
    }
    start = end + 1;
  }
}

// Each call opens and closes the log, so every line is in the file once the call returns; a line
// is time, event, device index and bytes in hex. Without the variable or a writable file nothing
// is logged.
void Log(const char* what, long index, const std::uint8_t* bytes, DWORD n) {
  const char* path = std::getenv("FAKE_FTD2XX_LOG");
  if (path == nullptr) return;
  FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
  std::fprintf(f, "%lld %s %ld ", ms, what, index);
  for (DWORD i = 0; i < n; ++i) std::fprintf(f, "%02x", bytes[i]);
  std::fprintf(f, "\n");
  std::fclose(f);
}

Device* Dev(FT_HANDLE h) {
  // Handles are index + 1, so handle 0 gives -1 and is rejected, as are indices past the list and
  // closed devices.
  const long i = reinterpret_cast<long>(h) - 1;
  if (i < 0 || i >= static_cast<long>(devices.size()) || !devices[i].open) return nullptr;
  return &devices[i];
}

}  // namespace

extern "C" {

FT_STATUS FT_ListDevices(void* arg1, void*, DWORD flags) {
  if (flags != 0x80000000u) return 4;  // only the number of devices is asked for
  devices.clear();
  LoadDevices();
  *static_cast<DWORD*>(arg1) = static_cast<DWORD>(devices.size());
  return 0;
}
FT_STATUS FT_Open(int n, FT_HANDLE* h) {
  LoadDevices();
  // A device already open cannot be opened twice; status 2 covers that and a bad index.
  if (n < 0 || n >= static_cast<int>(devices.size()) || devices[n].open) return 2;
  devices[n].open = true;
  *h = reinterpret_cast<FT_HANDLE>(static_cast<long>(n) + 1);
  Log("open", n, nullptr, 0);
  return 0;
}
FT_STATUS FT_Close(FT_HANDLE h) {
  Device* d = Dev(h);
  if (d == nullptr) return 1;
  d->open = false;
  Log("close", reinterpret_cast<long>(h) - 1, nullptr, 0);
  return 0;
}
// The id packs vid into the high 16 bits and pid into the low 16.
FT_STATUS FT_GetDeviceInfo(FT_HANDLE h, ULONG* type, DWORD* id, char* serial, char* desc, void*) {
  Device* d = Dev(h);
  if (d == nullptr) return 1;
  *type = 5;
  *id = (d->vid << 16) | d->pid;
  std::strncpy(serial, d->serial.c_str(), 16);
  std::strncpy(desc, d->description.c_str(), 64);
  return 0;
}
FT_STATUS FT_Write(FT_HANDLE h, void* buf, DWORD n, DWORD* written) {
  Device* d = Dev(h);
  if (d == nullptr) return 1;
  const auto* b = static_cast<const std::uint8_t*>(buf);
  Log("write", reinterpret_cast<long>(h) - 1, b, n);
  *written = n;
  // Answers only a short request whose length byte agrees with its size: 6 framing bytes (start,
  // address, command, length, checksum, terminator) plus b[3] data bytes. Other writes are logged
  // and accepted but get no answer.
  if (d->description.rfind("DTC410", 0) == 0 && n >= 6 && b[0] == 0x02 && n == b[3] + 6u) {
    const char* st = std::getenv("FAKE_FTD2XX_STATUS");
    // The reply reuses the request's address, command and length and copies its data, with the
    // status taken from the environment.
    std::vector<std::uint8_t> r = {0x02, b[1], static_cast<std::uint8_t>(st ? std::atoi(st) : 0), b[2], b[3]};
    r.insert(r.end(), b + 4, b + 4 + b[3]);
    // The checksum is the XOR of every reply byte from the start byte on.
    std::uint8_t x = 0;
    for (auto c : r) x ^= c;
    r.push_back(x);
    r.push_back(0x03);
    d->rx.insert(d->rx.end(), r.begin(), r.end());
  }
  return 0;
}
FT_STATUS FT_GetQueueStatus(FT_HANDLE h, DWORD* rx) {
  Device* d = Dev(h);
  if (d == nullptr) return 1;
  *rx = static_cast<DWORD>(d->rx.size());
  return 0;
}
FT_STATUS FT_Read(FT_HANDLE h, void* buf, DWORD n, DWORD* got) {
  Device* d = Dev(h);
  if (d == nullptr) return 1;
  DWORD k = 0;
  // Hands out at most n queued bytes in order; an empty queue yields 0 bytes and success.
  while (k < n && !d->rx.empty()) {
    static_cast<std::uint8_t*>(buf)[k++] = d->rx.front();
    d->rx.pop_front();
  }
  *got = k;
  return 0;
}
FT_STATUS FT_Purge(FT_HANDLE h, ULONG mask) {
  Device* d = Dev(h);
  if (d == nullptr) return 1;
  // Only bit 1 clears the receive queue; other mask bits change nothing.
  if (mask & 1) d->rx.clear();
  return 0;
}
// Entry points the program binds but these tests do not exercise.
FT_STATUS FT_SetVIDPID(DWORD, DWORD) { return 0; }
FT_STATUS FT_SetBaudRate(FT_HANDLE, ULONG) { return 0; }
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE, unsigned char, unsigned char, unsigned char) { return 0; }
FT_STATUS FT_SetFlowControl(FT_HANDLE, unsigned short, unsigned char, unsigned char) { return 0; }
FT_STATUS FT_ResetDevice(FT_HANDLE) { return 0; }
FT_STATUS FT_SetDtr(FT_HANDLE) { return 0; }
FT_STATUS FT_ClrDtr(FT_HANDLE) { return 0; }
FT_STATUS FT_SetRts(FT_HANDLE) { return 0; }
FT_STATUS FT_ClrRts(FT_HANDLE) { return 0; }
FT_STATUS FT_GetModemStatus(FT_HANDLE, ULONG*) { return 0; }
FT_STATUS FT_SetChars(FT_HANDLE, unsigned char, unsigned char, unsigned char, unsigned char) { return 0; }
FT_STATUS FT_SetTimeouts(FT_HANDLE, ULONG, ULONG) { return 0; }
// Always fails, so devices can be opened only by index through FT_Open.
FT_STATUS FT_OpenEx(void*, DWORD, FT_HANDLE*) { return 3; }
FT_STATUS FT_GetBitMode(FT_HANDLE, unsigned char*) { return 0; }
FT_STATUS FT_SetBitMode(FT_HANDLE, unsigned char, unsigned char) { return 0; }

}  // extern "C"
