// The FTDI D2XX library, bound by name at run time. The types are those of the library's Linux header:
// DWORD and ULONG are 32 bits, a handle is a pointer. When the library cannot be loaded every entry is a
// substitute that reports success and leaves its outputs alone, except that listing devices finds none; so
// callers initialise every output before a call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orv {

namespace ftd2xx {
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;
using FT_HANDLE = void*;
using FT_STATUS = ULONG;

inline constexpr FT_STATUS FT_OK = 0;
inline constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;
inline constexpr DWORD FT_LIST_BY_INDEX = 0x40000000u;
inline constexpr DWORD FT_LIST_ALL = 0x20000000u;
inline constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;
inline constexpr ULONG FT_PURGE_RX = 1;
inline constexpr ULONG FT_PURGE_TX = 2;
inline constexpr std::size_t kSerialNumberSize = 16;
inline constexpr std::size_t kDescriptionSize = 64;
}  // namespace ftd2xx

// The entry points the program uses. FT_ListDevices is bound twice, once for each of its calling forms:
// the number of devices (FT_LIST_NUMBER_ONLY) and a device's text by index (FT_LIST_BY_INDEX).
struct Ftd2xxApi {
  using H = ftd2xx::FT_HANDLE;
  using S = ftd2xx::FT_STATUS;
  using DWORD = ftd2xx::DWORD;
  using ULONG = ftd2xx::ULONG;
  using UCHAR = ftd2xx::UCHAR;
  using USHORT = ftd2xx::USHORT;

  S (*SetVIDPID)(DWORD vid, DWORD pid) = nullptr;
  S (*Open)(int deviceNumber, H* handle) = nullptr;
  S (*Close)(H handle) = nullptr;
  S (*Read)(H handle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned) = nullptr;
  S (*Write)(H handle, void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) = nullptr;
  S (*SetBaudRate)(H handle, ULONG baud) = nullptr;
  S (*SetDataCharacteristics)(H handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity) = nullptr;
  S (*SetFlowControl)(H handle, USHORT flowControl, UCHAR xon, UCHAR xoff) = nullptr;
  S (*ResetDevice)(H handle) = nullptr;
  S (*SetDtr)(H handle) = nullptr;
  S (*ClrDtr)(H handle) = nullptr;
  S (*SetRts)(H handle) = nullptr;
  S (*ClrRts)(H handle) = nullptr;
  S (*GetModemStatus)(H handle, ULONG* modemStatus) = nullptr;
  S (*SetChars)(H handle, UCHAR eventChar, UCHAR eventEnable, UCHAR errorChar, UCHAR errorEnable) = nullptr;
  S (*Purge)(H handle, ULONG mask) = nullptr;
  S (*SetTimeouts)(H handle, ULONG readTimeout, ULONG writeTimeout) = nullptr;
  S (*GetQueueStatus)(H handle, DWORD* rxBytes) = nullptr;
  S (*ListDevicesNumber)(void* numDevices, void* unused, DWORD flags) = nullptr;   // FT_LIST_NUMBER_ONLY
  S (*ListDevicesByIndex)(void* index, void* buffer, DWORD flags) = nullptr;       // FT_LIST_BY_INDEX | ...
  S (*OpenEx)(void* arg, DWORD flags, H* handle) = nullptr;
  S (*GetDeviceInfo)(H handle, ULONG* type, DWORD* id, char* serialNumber, char* description,
                     void* dummy) = nullptr;
  // Bound for the USB shutter only.
  S (*GetBitMode)(H handle, UCHAR* mode) = nullptr;
  S (*SetBitMode)(H handle, UCHAR mask, UCHAR enable) = nullptr;
};

// One binding of the library. Each user (the USB shutter, the shutter synchroniser) makes its own.
class Ftd2xxBinding {
 public:
  ~Ftd2xxBinding();
  Ftd2xxBinding(const Ftd2xxBinding&) = delete;
  Ftd2xxBinding& operator=(const Ftd2xxBinding&) = delete;

  // Loads `library` (a path, or a bare name searched the system's way). When it cannot be loaded, or lacks
  // one of the entry points, the substitutes are bound and `loaded()` is false.
  static std::unique_ptr<Ftd2xxBinding> Load(const std::string& library, bool withBitMode);
  // "libftd2xx.so" from the program folder, else by the system's library search.
  static std::unique_ptr<Ftd2xxBinding> LoadDefault(const std::filesystem::path& programFolder, bool withBitMode);
  // The substitutes only.
  static std::unique_ptr<Ftd2xxBinding> Substitutes();
  // A given table (tests bind fakes this way); entries left null get substitutes.
  static std::unique_ptr<Ftd2xxBinding> FromTable(const Ftd2xxApi& api);

  const Ftd2xxApi& api() const { return api_; }
  bool loaded() const { return handle_ != nullptr; }
  // The library that was loaded, empty with the substitutes.
  const std::string& path() const { return path_; }
  // Why loading failed (empty when it did not).
  const std::string& loadError() const { return loadError_; }

 private:
  Ftd2xxBinding() = default;
  Ftd2xxApi api_;
  void* handle_ = nullptr;
  std::string path_;
  std::string loadError_;
};

// A device as the synchroniser's link lists it.
struct UsbDeviceInfo {
  int index = 0;  // the device number FT_Open takes
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::string serial;       // at most 16 characters
  std::string description;  // at most 64 characters
};

// Every device the library reports, opened in turn to read its identity; `vid` 0 matches every device,
// otherwise vendor and product must both match.
std::vector<UsbDeviceInfo> ListUsbDevices(const Ftd2xxApi& api, std::uint16_t vid, std::uint16_t pid);

}  // namespace orv
