/*
 * Checks how a COM port number and an optional override text become a serial target. Number n with
 * no override maps to /dev/ttyS(n-1), an override path replaces that device, and "tcp:host:port"
 * selects a TCP target. A port number below 1, or a TCP form without a host, without a port, or
 * with a port outside 1..65535 or not all digits, gives no value. SerialPortFor reads its override
 * from the environment variable named after that one port number.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(SerialPort, NumberAndOverrideGiveTheDevice) {
  // deviceOrHost is compared with host for TCP targets and with device otherwise; tcpPort stays 0
  // for device targets.
  struct Case {
    int port;
    const char* override;
    bool ok;
    bool tcp;
    const char* deviceOrHost;
    int tcpPort;
  };
  // An empty override acts as unset, so port 10 still maps to /dev/ttyS9, while a bad port number
  // fails even when an override path is given.
  const Case cases[] = {
      {1, nullptr, true, false, "/dev/ttyS0", 0},
      {10, "", true, false, "/dev/ttyS9", 0},
      {2, "/dev/pts/7", true, false, "/dev/pts/7", 0},
      {3, "tcp:127.0.0.1:1502", true, true, "127.0.0.1", 1502},
      {3, "tcp:localhost:65535", true, true, "localhost", 65535},
      {0, nullptr, false, false, "", 0},
      {-1, "/dev/pts/1", false, false, "", 0},
      {1, "tcp:host", false, false, "", 0},
      {1, "tcp::502", false, false, "", 0},
      {1, "tcp:host:0", false, false, "", 0},
      {1, "tcp:host:65536", false, false, "", 0},
      {1, "tcp:host:50x", false, false, "", 0},
      {1, "tcp:host:", false, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.port << " " << (c.override ? c.override : "(unset)"));
    const auto t = SerialPortFrom(c.port, c.override);
    ASSERT_EQ(t.has_value(), c.ok);
    // A refused input has no fields, so only has_value is compared for it.
    if (!c.ok) continue;
    EXPECT_EQ(t->tcp, c.tcp);
    EXPECT_EQ(c.tcp ? t->host : t->device, c.deviceOrHost);
    EXPECT_EQ(t->tcpPort, c.tcpPort);
  }
}

TEST(SerialPort, EnvironmentVariableOfThatNumberOnly) {
  ::setenv("ORVALEN_COM4", "/dev/pts/42", 1);
  // Only ORVALEN_COM4 is set, so port 5 keeps its default device; unsetting it afterwards restores
  // the default for port 4 and keeps the variable out of later tests.
  EXPECT_EQ(SerialPortFor(4)->device, "/dev/pts/42");
  EXPECT_EQ(SerialPortFor(5)->device, "/dev/ttyS4");
  ::unsetenv("ORVALEN_COM4");
  EXPECT_EQ(SerialPortFor(4)->device, "/dev/ttyS3");
}

}  // namespace
}  // namespace orv
