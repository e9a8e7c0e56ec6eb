// The Modbus driver library's C entry points. The library is loaded at run time from the program folder
// ("libmbrw.so"); every argument and result is a 32-bit signed integer.
//
//   ModbusConnect(port, baud)              0 = line open, < 0 failure. Port n is the device of SerialPortFor(n).
//   ModbusDisconnect()                     0, or -2 when no line was open
//   ModbusRead(slave, reg, count, words)   count (1..16) registers by function 3 into words[0..count-1]
//   ModbusWrite(slave, reg, value, count)  count 1: function 6; count 2..16: function 16, the value as a signed
//                                          number over the registers, first register high
//   ModbusSetCoil(slave, coil, state)      function 5, state 255 = on (0xFF00), 0 = off
//
// Reads and writes return the number of registers (coils) transferred, > 0. Failures:
#pragma once

#include <cstdint>

namespace orv::mbrw {
inline constexpr std::int32_t kBadArgument = -1;        // count outside 1..16, coil state not 0/255, bad port
inline constexpr std::int32_t kLineClosed = -2;         // no line open
inline constexpr std::int32_t kNoAnswer = -1000;        // time-out, broken connection, malformed or wrong echo
inline constexpr std::int32_t kBadChecksum = -2000;     // CRC of the answer wrong
inline constexpr std::int32_t kExceptionBase = -4000;   // exception reply with code c: -(4000 + c)
inline constexpr int kMaxRegisters = 16;
}  // namespace orv::mbrw

extern "C" {
typedef std::int32_t (*ModbusConnectFn)(std::int32_t port, std::int32_t baud);
typedef std::int32_t (*ModbusDisconnectFn)(void);
typedef std::int32_t (*ModbusReadFn)(std::int32_t slave, std::int32_t reg, std::int32_t count, std::uint16_t* words);
typedef std::int32_t (*ModbusWriteFn)(std::int32_t slave, std::int32_t reg, std::int32_t value, std::int32_t count);
typedef std::int32_t (*ModbusSetCoilFn)(std::int32_t slave, std::int32_t coil, std::int32_t state);
}
