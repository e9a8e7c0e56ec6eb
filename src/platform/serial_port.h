// Which device a serial port number means. The instruments address their lines the way the scanner's
// original desktop did, by port number (1 = COM1); on Linux one rule turns the number into a device:
//   $ORVALEN_COM<n>   a device path ("/dev/ttyUSB0", a simulator's pty), or "tcp:HOST:PORT" for Modbus TCP
//   otherwise         /dev/ttyS<n-1>
// The Modbus driver and the shutter synchroniser link both go through this rule.
#pragma once

#include <optional>
#include <string>

namespace orv {

struct SerialPortTarget {
  bool tcp = false;
  std::string device;  // device path when !tcp
  std::string host;    // when tcp
  int tcpPort = 0;     // when tcp, 1..65535
};

// nullopt for a port number below 1 or a malformed "tcp:" value (no host, port not 1..65535).
std::optional<SerialPortTarget> SerialPortFor(int portNumber);

// The same rule on a given value of $ORVALEN_COM<n> (nullptr when unset); for tests.
std::optional<SerialPortTarget> SerialPortFrom(int portNumber, const char* override);

}  // namespace orv
