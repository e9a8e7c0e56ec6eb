/*
 * Raises the calling thread's niceness by one step, stopping at 19.
 */
#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace orv {

void LowerThreadPriority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // getpriority may return -1 as a real value, so errno tells a failure apart.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0 && current < 19) ::setpriority(PRIO_PROCESS, tid, current + 1);
}

}  // namespace orv
