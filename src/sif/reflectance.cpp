/*
 * Keeps the over-range limit in one lock-free atomic float that starts at the default and is read
 * and written with relaxed order.
 */
#include "sif/reflectance.h"

#include <atomic>

namespace orv {
namespace {
std::atomic<float> g_reflectanceLimit{kDefaultReflectanceLimit};
static_assert(std::atomic<float>::is_always_lock_free, "the limit is read on every spectrum");
}  // namespace

float ReflectanceLimit() { return g_reflectanceLimit.load(std::memory_order_relaxed); }

void SetReflectanceLimit(float limit) { g_reflectanceLimit.store(limit, std::memory_order_relaxed); }

}  // namespace orv
