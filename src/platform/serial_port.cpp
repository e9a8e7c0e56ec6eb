/*
 * Turns a port number into a device path or a TCP host and port, from $ORVALEN_COM<n> when set and
 * non-empty, otherwise /dev/ttyS<n-1>.
 */
#include "platform/serial_port.h"

#include <cstdlib>
#include <string_view>

namespace orv {

std::optional<SerialPortTarget> SerialPortFrom(int portNumber, const char* override) {
  if (portNumber < 1) return std::nullopt;
  SerialPortTarget t;
  if (override == nullptr || *override == '\0') {
    // Port 1 is /dev/ttyS0, port 3 is /dev/ttyS2.
    t.device = "/dev/ttyS" + std::to_string(portNumber - 1);
    return t;
  }
  std::string_view v(override);
  if (v.substr(0, 4) != "tcp:") {
    t.device = std::string(v);
    return t;
  }
  v.remove_prefix(4);
  // The last colon splits host from port, so a host holding colons stays whole; a colon at
  // position 0 means an empty host.
  const auto colon = v.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view portText = v.substr(colon + 1);
  // At most five digits keeps the sum far from overflow; 70000 passes here and is refused by the
  // range check.
  if (portText.empty() || portText.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : portText) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  t.tcp = true;
  t.host = std::string(v.substr(0, colon));
  t.tcpPort = port;
  return t;
}

std::optional<SerialPortTarget> SerialPortFor(int portNumber) {
  if (portNumber < 1) return std::nullopt;
  const std::string name = "ORVALEN_COM" + std::to_string(portNumber);
  return SerialPortFrom(portNumber, std::getenv(name.c_str()));
}

}  // namespace orv
