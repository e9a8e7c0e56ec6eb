// ReadPosition round trips through the driver object and libmbrw.so against a Modbus simulator, whose address
// is in $ORVALEN_COM9 (bench/run_modbus_bench.sh starts one on TCP loopback). Items per second = round trips/s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "instruments/modbus_driver.h"

namespace {

void BM_ReadPosition(benchmark::State& state) {
  if (std::getenv("ORVALEN_COM9") == nullptr) {
    state.SkipWithError("ORVALEN_COM9 is not set (run bench/run_modbus_bench.sh)");
    return;
  }
  orv::TEverSW1Ctrl driver;
  driver.SelectSlave(1);
  if (driver.Connect(9, std::string(ORVALEN_BIN_DIR) + "/libmbrw.so") < 0) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  std::int64_t failures = 0;
  for (auto _ : state) {
    const orv::RegisterRead r = driver.ReadPosition();
    if (!r.ok()) ++failures;
    benchmark::DoNotOptimize(r.value);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_ReadPosition)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
