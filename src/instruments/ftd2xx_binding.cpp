/*
 * Builds the table of FTDI library entry points, either resolved from a shared library with dlopen
 * and dlsym or filled with substitutes that report success and do nothing, and lists USB devices
 * through such a table. Every way of making a binding leaves every slot non-null, so callers can
 * call any entry without checking it. Load returns a usable binding even on failure, holding
 * substitutes plus a load error. A binding that loaded a library owns its handle and closes it on
 * destruction, so the function pointers in its table are valid only while the binding lives.
 */
#include "instruments/ftd2xx_binding.h"

#include <dlfcn.h>

#include <cstring>

namespace orv {
namespace {

using namespace ftd2xx;
using H = FT_HANDLE;

// Substitutes: success, outputs untouched.
FT_STATUS SubSetVIDPID(DWORD, DWORD) { return FT_OK; }
FT_STATUS SubOpen(int, H*) { return FT_OK; }
FT_STATUS SubHandle(H) { return FT_OK; }
FT_STATUS SubReadWrite(H, void*, DWORD, DWORD*) { return FT_OK; }
FT_STATUS SubSetBaudRate(H, ULONG) { return FT_OK; }
FT_STATUS SubSetDataCharacteristics(H, UCHAR, UCHAR, UCHAR) { return FT_OK; }
FT_STATUS SubSetFlowControl(H, USHORT, UCHAR, UCHAR) { return FT_OK; }
FT_STATUS SubGetModemStatus(H, ULONG*) { return FT_OK; }
FT_STATUS SubSetChars(H, UCHAR, UCHAR, UCHAR, UCHAR) { return FT_OK; }
FT_STATUS SubPurge(H, ULONG) { return FT_OK; }
FT_STATUS SubSetTimeouts(H, ULONG, ULONG) { return FT_OK; }
FT_STATUS SubGetQueueStatus(H, DWORD*) { return FT_OK; }
// The one substitute that writes its output: no devices.
FT_STATUS SubListDevicesNumber(void* numDevices, void*, DWORD) {
  // A zero count makes ListUsbDevices return an empty list when only substitutes are bound.
  if (numDevices != nullptr) *static_cast<DWORD*>(numDevices) = 0;
  return FT_OK;
}
FT_STATUS SubListDevicesByIndex(void*, void*, DWORD) { return FT_OK; }
FT_STATUS SubOpenEx(void*, DWORD, H*) { return FT_OK; }
FT_STATUS SubGetDeviceInfo(H, ULONG*, DWORD*, char*, char*, void*) { return FT_OK; }
FT_STATUS SubGetBitMode(H, UCHAR*) { return FT_OK; }
FT_STATUS SubSetBitMode(H, UCHAR, UCHAR) { return FT_OK; }

// Close, ResetDevice and the DTR/RTS calls share SubHandle because they all take only a handle.
Ftd2xxApi SubstituteTable() {
  Ftd2xxApi a;
  a.SetVIDPID = SubSetVIDPID;
  a.Open = SubOpen;
  a.Close = SubHandle;
  a.Read = SubReadWrite;
  a.Write = SubReadWrite;
  a.SetBaudRate = SubSetBaudRate;
  a.SetDataCharacteristics = SubSetDataCharacteristics;
  a.SetFlowControl = SubSetFlowControl;
  a.ResetDevice = SubHandle;
  a.SetDtr = SubHandle;
  a.ClrDtr = SubHandle;
  a.SetRts = SubHandle;
  a.ClrRts = SubHandle;
  a.GetModemStatus = SubGetModemStatus;
  a.SetChars = SubSetChars;
  a.Purge = SubPurge;
  a.SetTimeouts = SubSetTimeouts;
  a.GetQueueStatus = SubGetQueueStatus;
  a.ListDevicesNumber = SubListDevicesNumber;
  a.ListDevicesByIndex = SubListDevicesByIndex;
  a.OpenEx = SubOpenEx;
  a.GetDeviceInfo = SubGetDeviceInfo;
  a.GetBitMode = SubGetBitMode;
  a.SetBitMode = SubSetBitMode;
  return a;
}

template <typename F>
void FillNull(F& slot, F substitute) {
  if (slot == nullptr) slot = substitute;
}

// FromTable and Load both pass through here, which is what guarantees no null slot.
void FillMissing(Ftd2xxApi& a) {
  const Ftd2xxApi s = SubstituteTable();
  FillNull(a.SetVIDPID, s.SetVIDPID);
  FillNull(a.Open, s.Open);
  FillNull(a.Close, s.Close);
  FillNull(a.Read, s.Read);
  FillNull(a.Write, s.Write);
  FillNull(a.SetBaudRate, s.SetBaudRate);
  FillNull(a.SetDataCharacteristics, s.SetDataCharacteristics);
  FillNull(a.SetFlowControl, s.SetFlowControl);
  FillNull(a.ResetDevice, s.ResetDevice);
  FillNull(a.SetDtr, s.SetDtr);
  FillNull(a.ClrDtr, s.ClrDtr);
  FillNull(a.SetRts, s.SetRts);
  FillNull(a.ClrRts, s.ClrRts);
  FillNull(a.GetModemStatus, s.GetModemStatus);
  FillNull(a.SetChars, s.SetChars);
  FillNull(a.Purge, s.Purge);
  FillNull(a.SetTimeouts, s.SetTimeouts);
  FillNull(a.GetQueueStatus, s.GetQueueStatus);
  FillNull(a.ListDevicesNumber, s.ListDevicesNumber);
  FillNull(a.ListDevicesByIndex, s.ListDevicesByIndex);
  FillNull(a.OpenEx, s.OpenEx);
  FillNull(a.GetDeviceInfo, s.GetDeviceInfo);
  FillNull(a.GetBitMode, s.GetBitMode);
  FillNull(a.SetBitMode, s.SetBitMode);
}

template <typename F>
bool Bind(void* lib, const char* name, F& slot, std::string& missing) {
  void* sym = ::dlsym(lib, name);
  if (sym == nullptr) {
    if (!missing.empty()) missing += ", ";
    missing += name;
    return false;
  }
  slot = reinterpret_cast<F>(sym);
  return true;
}

// More devices than any machine carries means the library is not telling the truth; the list stops there.
constexpr DWORD kMaxDevices = 128;

}  // namespace

// Substitute and table bindings hold no handle, so nothing is closed for them.
Ftd2xxBinding::~Ftd2xxBinding() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

std::unique_ptr<Ftd2xxBinding> Ftd2xxBinding::Substitutes() {
  std::unique_ptr<Ftd2xxBinding> b(new Ftd2xxBinding());
  b->api_ = SubstituteTable();
  return b;
}

// Entries the caller supplied are kept; only null ones are replaced.
std::unique_ptr<Ftd2xxBinding> Ftd2xxBinding::FromTable(const Ftd2xxApi& api) {
  std::unique_ptr<Ftd2xxBinding> b(new Ftd2xxBinding());
  b->api_ = api;
  FillMissing(b->api_);
  return b;
}

std::unique_ptr<Ftd2xxBinding> Ftd2xxBinding::Load(const std::string& library, bool withBitMode) {
  // Starting from substitutes means every return path hands back a callable table.
  auto b = Substitutes();
  // RTLD_NOW resolves all symbols at load, so a library with unresolved dependencies fails here
  // rather than at its first call.
  void* lib = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* e = ::dlerror();
    b->loadError_ = e != nullptr ? e : (library + ": cannot be loaded");
    return b;
  }
  Ftd2xxApi a;
  std::string missing;
  bool ok = true;
  // Using &= rather than returning early collects every missing name into one message.
  ok &= Bind(lib, "FT_SetVIDPID", a.SetVIDPID, missing);
  ok &= Bind(lib, "FT_Open", a.Open, missing);
  ok &= Bind(lib, "FT_Close", a.Close, missing);
  ok &= Bind(lib, "FT_Read", a.Read, missing);
  ok &= Bind(lib, "FT_Write", a.Write, missing);
  ok &= Bind(lib, "FT_SetBaudRate", a.SetBaudRate, missing);
  ok &= Bind(lib, "FT_SetDataCharacteristics", a.SetDataCharacteristics, missing);
  ok &= Bind(lib, "FT_SetFlowControl", a.SetFlowControl, missing);
  ok &= Bind(lib, "FT_ResetDevice", a.ResetDevice, missing);
  ok &= Bind(lib, "FT_SetDtr", a.SetDtr, missing);
  ok &= Bind(lib, "FT_ClrDtr", a.ClrDtr, missing);
  ok &= Bind(lib, "FT_SetRts", a.SetRts, missing);
  ok &= Bind(lib, "FT_ClrRts", a.ClrRts, missing);
  ok &= Bind(lib, "FT_GetModemStatus", a.GetModemStatus, missing);
  ok &= Bind(lib, "FT_SetChars", a.SetChars, missing);
  ok &= Bind(lib, "FT_Purge", a.Purge, missing);
  ok &= Bind(lib, "FT_SetTimeouts", a.SetTimeouts, missing);
  ok &= Bind(lib, "FT_GetQueueStatus", a.GetQueueStatus, missing);
  // FT_ListDevices is bound into two slots of different signatures: one for the count query and
  // one for the by-index query.
  ok &= Bind(lib, "FT_ListDevices", a.ListDevicesNumber, missing);
  ok &= Bind(lib, "FT_ListDevices", a.ListDevicesByIndex, missing);
  ok &= Bind(lib, "FT_OpenEx", a.OpenEx, missing);
  ok &= Bind(lib, "FT_GetDeviceInfo", a.GetDeviceInfo, missing);
  // Without withBitMode the bit-mode slots stay null here and FillMissing gives them substitutes.
  if (withBitMode) {
    ok &= Bind(lib, "FT_GetBitMode", a.GetBitMode, missing);
    ok &= Bind(lib, "FT_SetBitMode", a.SetBitMode, missing);
  }
  if (!ok) {
    ::dlclose(lib);
    b->loadError_ = library + ": lacks " + missing;
    return b;
  }
  FillMissing(a);
  b->api_ = a;
  b->handle_ = lib;
  b->path_ = library;
  return b;
}

std::unique_ptr<Ftd2xxBinding> Ftd2xxBinding::LoadDefault(const std::filesystem::path& programFolder,
                                                          bool withBitMode) {
  const std::filesystem::path local = programFolder / "libftd2xx.so";
  std::error_code ec;
  // A program-folder copy that is absent, fails to load or lacks entries falls back to the
  // loader's search path by bare name; the local attempt's error is not kept.
  if (std::filesystem::exists(local, ec)) {
    auto b = Load(local.string(), withBitMode);
    if (b->loaded()) return b;
  }
  return Load("libftd2xx.so", withBitMode);
}

// Each device is opened by its library index, queried and closed again. A device that fails to
// open or to report its info is skipped, so UsbDeviceInfo::index is the library index, not the
// position in the result.
std::vector<UsbDeviceInfo> ListUsbDevices(const Ftd2xxApi& api, std::uint16_t vid, std::uint16_t pid) {
  std::vector<UsbDeviceInfo> found;
  DWORD count = 0;
  if (api.ListDevicesNumber(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) return found;
  if (count > kMaxDevices) count = kMaxDevices;
  for (DWORD i = 0; i < count; ++i) {
    H handle = nullptr;
    if (api.Open(static_cast<int>(i), &handle) != FT_OK) continue;
    ULONG type = 0;
    DWORD id = 0;
    // One spare byte each, so a library that fills the whole field still leaves a terminated text.
    char serial[kSerialNumberSize + 1] = {};
    char description[kDescriptionSize + 1] = {};
    const FT_STATUS st = api.GetDeviceInfo(handle, &type, &id, serial, description, nullptr);
    api.Close(handle);
    if (st != FT_OK) continue;
    UsbDeviceInfo d;
    d.index = static_cast<int>(i);
    // The id packs the vendor in the high 16 bits and the product in the low 16: 0x12345678 gives
    // vid 0x1234 and pid 0x5678.
    d.vid = static_cast<std::uint16_t>(id >> 16);
    d.pid = static_cast<std::uint16_t>(id & 0xFFFFu);
    d.serial.assign(serial, ::strnlen(serial, kSerialNumberSize));
    d.description.assign(description, ::strnlen(description, kDescriptionSize));
    // A vid of 0 matches every device; otherwise vid and pid must both match, so a pid of 0 with a
    // non-zero vid matches only pid 0.
    if (vid != 0 && (d.vid != vid || d.pid != pid)) continue;
    found.push_back(std::move(d));
  }
  return found;
}

}  // namespace orv
