/*
 * Each shutter command is two single-byte writes through the FTDI API: baseBits with the command
 * nibble, a pause of kUsbShutterStepMs, then baseBits with nibble 15.
 */
#include "instruments/usb_shutter.h"

namespace orv {
namespace {

void WriteCommand(const Ftd2xxApi& api, UsbShutter& shutter, std::uint8_t nibble) {
  shutter.state = nibble;
  // Example: baseBits 0x30 with the open nibble 4 gives 0x34, and the closing byte is 0x3F.
  std::uint8_t byte = static_cast<std::uint8_t>(shutter.baseBits | nibble);
  ftd2xx::DWORD written = 0;
  api.Write(shutter.handle, &byte, 1, &written);
}

int Pulse(const Ftd2xxApi& api, UsbShutter& shutter, Clock& clock, std::uint8_t command) {
  WriteCommand(api, shutter, command);
  clock.WaitMs(kUsbShutterStepMs);
  WriteCommand(api, shutter, 15);
  return 0;
}

}  // namespace

int OpenShutter(const Ftd2xxApi& api, UsbShutter& shutter, Clock& clock) { return Pulse(api, shutter, clock, 4); }
int CloseShutter(const Ftd2xxApi& api, UsbShutter& shutter, Clock& clock) { return Pulse(api, shutter, clock, 2); }

}  // namespace orv
