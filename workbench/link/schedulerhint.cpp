#include "schedulerhint.h"

#include <cstdint>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The shortest slice the scheduler grants.
constexpr uint64_t ShortSliceNs = 100000;

// The kernel's sched_attr, which the C library of the time does not declare.
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};
}

// For a normal thread the runtime is the slice it asks for; its nice value
// and policy stay as they are.
bool SchedulerHint::preferShortSlices()
{
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER)
        return false;
    attr.size = sizeof attr;
    attr.runtime = ShortSliceNs;
    return ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}
