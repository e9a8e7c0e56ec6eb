// The USB shutter: a light-path shutter driven by single command bytes through an FTDI chip. A command byte
// is the shutter's base bits with a command nibble in the low four bits.
#pragma once

#include <cstdint>

#include "instruments/ftd2xx_binding.h"
#include "instruments/clock.h"

namespace orv {

struct UsbShutter {
  ftd2xx::FT_HANDLE handle = nullptr;
  std::uint8_t state = 0;     // the last command nibble
  std::uint8_t baseBits = 0;  // high bits kept in every command byte
};

// Pause between the two bytes of a command.
inline constexpr std::uint32_t kUsbShutterStepMs = 120;

// Write baseBits|4 (open) or baseBits|2 (close), wait 120 ms, then baseBits|15. Both return 0.
int OpenShutter(const Ftd2xxApi& api, UsbShutter& shutter, Clock& clock);
int CloseShutter(const Ftd2xxApi& api, UsbShutter& shutter, Clock& clock);

}  // namespace orv
