// libmbrw.so: the Modbus driver library on libmodbus. One line per process, RTU 8N1 on the port's device or
// Modbus TCP (unit id = slave) when the port is "tcp:HOST:PORT". Calls are serialised by one mutex.
#include <modbus/modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "instruments/mbrw_abi.h"
#include "platform/serial_port.h"

#define MBRW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gMutex;
modbus_t* gCtx = nullptr;

std::int32_t StatusOfErrno(int e) {
  using namespace orv::mbrw;
  if (e == EMBBADCRC) return kBadChecksum;
  if (e > MODBUS_ENOBASE && e < MODBUS_ENOBASE + 0x100 && e <= EMBXGTAR) return kExceptionBase - (e - MODBUS_ENOBASE);
  return kNoAnswer;
}

// After a failure the line may still hold a late or partial answer; drop it so that the next request is
// matched against its own answer.
std::int32_t Failed() {
  const int e = errno;
  modbus_flush(gCtx);
  return StatusOfErrno(e);
}

// Functions 5 and 6 answer with an echo of the request. libmodbus compares only the address, so these requests
// go out raw and the whole echo is compared here: an answer with another value is no answer.
std::int32_t WriteSingle(std::int32_t slave, std::uint8_t fc, std::int32_t reg, std::uint16_t value) {
  using namespace orv::mbrw;
  const std::uint8_t req[6] = {static_cast<std::uint8_t>(slave), fc, static_cast<std::uint8_t>(reg >> 8),
                               static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value & 0xFF)};
  if (modbus_send_raw_request(gCtx, req, 6) < 0) return Failed();
  std::uint8_t rsp[MODBUS_TCP_MAX_ADU_LENGTH] = {};
  const int n = modbus_receive_confirmation(gCtx, rsp);
  if (n < 0) return Failed();
  const int h = modbus_get_header_length(gCtx);  // the unit address is the header's last byte
  if (n >= h + 2 && rsp[h - 1] == req[0] && rsp[h] == (fc | 0x80)) return kExceptionBase - rsp[h + 1];
  if (n < h + 5 || rsp[h - 1] != req[0] || std::memcmp(rsp + h, req + 1, 5) != 0) {
    modbus_flush(gCtx);
    return kNoAnswer;
  }
  return 1;
}

void CloseLine() {
  if (gCtx != nullptr) {
    modbus_close(gCtx);
    modbus_free(gCtx);
    gCtx = nullptr;
  }
}

}  // namespace

MBRW_EXPORT std::int32_t ModbusConnect(std::int32_t port, std::int32_t baud) {
  std::lock_guard lock(gMutex);
  CloseLine();
  const auto target = orv::SerialPortFor(port);
  if (!target) return orv::mbrw::kBadArgument;
  modbus_t* ctx = nullptr;
  if (target->tcp) {
    ctx = modbus_new_tcp_pi(target->host.c_str(), std::to_string(target->tcpPort).c_str());
  } else {
    if (baud <= 0) return orv::mbrw::kBadArgument;
    ctx = modbus_new_rtu(target->device.c_str(), baud, 'N', 8, 1);
  }
  if (ctx == nullptr) return orv::mbrw::kBadArgument;
  modbus_set_response_timeout(ctx, 0, 500000);
  modbus_set_byte_timeout(ctx, 0, 100000);
  modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
  if (modbus_connect(ctx) != 0) {
    modbus_free(ctx);
    return orv::mbrw::kBadArgument;
  }
  gCtx = ctx;
  return 0;
}

MBRW_EXPORT std::int32_t ModbusDisconnect(void) {
  std::lock_guard lock(gMutex);
  if (gCtx == nullptr) return orv::mbrw::kLineClosed;
  CloseLine();
  return 0;
}

MBRW_EXPORT std::int32_t ModbusRead(std::int32_t slave, std::int32_t reg, std::int32_t count, std::uint16_t* words) {
  using namespace orv::mbrw;
  if (count < 1 || count > kMaxRegisters || reg < 0 || reg > 0xFFFF || reg + count > 0x10000 || words == nullptr)
    return kBadArgument;
  std::lock_guard lock(gMutex);
  if (gCtx == nullptr) return kLineClosed;
  if (modbus_set_slave(gCtx, slave) != 0) return kBadArgument;
  const int n = modbus_read_registers(gCtx, reg, count, words);
  if (n < 0) return Failed();
  return n;
}

MBRW_EXPORT std::int32_t ModbusWrite(std::int32_t slave, std::int32_t reg, std::int32_t value, std::int32_t count) {
  using namespace orv::mbrw;
  if (count < 1 || count > kMaxRegisters || reg < 0 || reg > 0xFFFF || reg + count > 0x10000) return kBadArgument;
  std::lock_guard lock(gMutex);
  if (gCtx == nullptr) return kLineClosed;
  if (modbus_set_slave(gCtx, slave) != 0) return kBadArgument;
  if (count == 1) {
    const auto word = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
    if (slave != 0) return WriteSingle(slave, MODBUS_FC_WRITE_SINGLE_REGISTER, reg, word);
    return modbus_write_register(gCtx, reg, word) < 0 ? Failed() : 1;  // broadcast: no answer to check
  }
  // The value sign-extended over `count` registers, most significant first.
  std::uint16_t words[kMaxRegisters];
  const std::int64_t v = value;
  for (int i = 0; i < count; ++i) {
    const int shift = 16 * (count - 1 - i);
    words[i] = static_cast<std::uint16_t>((v >> (shift > 48 ? 48 : shift)) & 0xFFFF);
  }
  const int n = modbus_write_registers(gCtx, reg, count, words);
  if (n < 0) return Failed();
  return n;
}

MBRW_EXPORT std::int32_t ModbusSetCoil(std::int32_t slave, std::int32_t coil, std::int32_t state) {
  using namespace orv::mbrw;
  if (coil < 0 || coil > 0xFFFF || (state != 0 && state != 255)) return kBadArgument;
  std::lock_guard lock(gMutex);
  if (gCtx == nullptr) return kLineClosed;
  if (modbus_set_slave(gCtx, slave) != 0) return kBadArgument;
  if (slave != 0) return WriteSingle(slave, MODBUS_FC_WRITE_SINGLE_COIL, coil, state == 255 ? 0xFF00 : 0x0000);
  return modbus_write_bit(gCtx, coil, state == 255 ? TRUE : FALSE) < 0 ? Failed() : 1;
}
