#pragma once
// Counts the program's round trips to the X server: every Xlib request that waits for its answer
// (a property read, a sync) goes through Xlib's _XReply, which the benchmark program defines
// itself here, counting and passing the call on. While the server draws what a key changed in
// another application, each of them waits behind that drawing. Include this header in one
// source file of a benchmark program only.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <dlfcn.h>

namespace XRoundTripCounter {

inline int& count()
{
    static int counted = 0;
    return counted;
}

// Forgets the round trips counted so far.
inline void mark()
{
    count() = 0;
}

// The round trips since mark().
inline int take()
{
    const int counted = count();
    count() = 0;
    return counted;
}

} // namespace XRoundTripCounter

extern "C" Status _XReply(Display* display, xReply* reply, int extra, Bool discard)
{
    using Reply = Status (*)(Display*, xReply*, int, Bool);
    static const auto real = reinterpret_cast<Reply>(dlsym(RTLD_NEXT, "_XReply"));
    ++XRoundTripCounter::count();
    return real(display, reply, extra, discard);
}
