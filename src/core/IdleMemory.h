#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

// The program waits hidden in the tray nearly all day. While a panel is hidden it keeps what it
// holds for speed (its native window and window buffer: a quick re-open only maps it again, and
// the window manager and the X server do the rest as for any window shown again). Once nothing of
// the program has been on screen for a while after a panel was hidden, that is given back, and the
// allocator returns its free pages (malloc_trim). Once per hide: nothing runs on a timer while
// the program stays hidden.
// The pages of the program's code and of the shared libraries are not given back: they are the
// files' own bytes, kept by the kernel in its page cache and shared with every other program that
// maps the same libraries, and the kernel drops them itself when memory runs short. Giving them
// back would save the machine nothing and make the next action fault them in again.
namespace idlememory {

// Gives the allocator's free pages back now, and only them. A large answer's parse frees many
// times the text's size, which otherwise stays resident between the blocks rendered meanwhile
// until the next idle release.
void trimHeap();
// The same on a worker thread, for a trim asked for while the program is on screen: a heap left
// scattered by a long answer that streamed in takes a good part of a second to walk, and the
// main thread must not stop for that.
void trimHeapInBackground();
int heapTrimCount(); // tests: how many trims ran so far (the idle release's included)
bool lastTrimRanOnMainThread(); // tests

// `window`, one of the program's panels, was hidden. Once `idleDelayMs` have passed since the
// last such hide with every panel noted here still hidden, the idle release runs: `giveBack` of
// each noted panel that is still hidden and still has its native window (the panel's
// QWidget::destroy, which is protected, hence the function), then the heap's trim. A panel shown
// again before then puts the release off to its next hide, and keeps its window meanwhile.
void noteWindowHidden(QWidget* window, std::function<void()> giveBack = {});
inline constexpr int idleDelayMs = 10000;

// Runs the idle release now: what the panels noted hold, and the heap's free pages.
void releaseNow();

// Tests: the delay after a hide, and how many releases ran so far.
void setIdleDelayForTesting(int milliseconds);
int releaseCount();

} // namespace idlememory
