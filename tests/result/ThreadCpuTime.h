#pragma once

#include <ctime>

// CPU time of the calling thread, in seconds: timings that a busy machine's other work
// does not lengthen.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
