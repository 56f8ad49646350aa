#pragma once

#include <QStringView>
#include <QtGlobal>

class QWidget;

// The program waits hidden in the tray nearly all day. What its launch and its last use touched
// stays resident meanwhile: pages of libraries mapped in for the sign-in, the TLS handshakes, the
// keyring, the parsing of the lists, the Markdown and code views, and heap memory freed but kept
// by the allocator. Once nothing of the program has been on screen for a while after a window was
// hidden, it gives that back, once (nothing runs on a timer while it stays hidden):
// - the allocator returns its free pages (malloc_trim);
// - the read-only segments of the program and its libraries (code and constants) drop their
//   mapped pages. The pages stay in the system's page cache and come back by a page fault where the
//   program touches them again; only pages that still hold the file's bytes are dropped, never
//   one the process has changed (a debugger's breakpoint, a relocated page), so nothing is lost.
//   Kept are the libraries that showing a panel and reading a selection run through (Qt's
//   widgets, drawing and X connection, the C and C++ runtimes, text shaping, AT-SPI over D-Bus):
//   the hot key and the floating toolbar do not wait for faults.
namespace idlememory {

// What one release gave back.
struct Released {
    qint64 residentBytes = 0; // resident pages of read-only segments dropped
    int objects = 0;          // the program and libraries that dropped pages
    qint64 microseconds = 0;  // how long the release took
};

// Gives back now what is described above.
Released releaseNow();

// Gives the allocator's free pages back now, and only them. A large answer's parse frees many
// times the text's size, which otherwise stays resident between the blocks rendered meanwhile
// until the next idle release.
void trimHeap();
int heapTrimCount(); // tests: how many trims ran so far (the idle release's included)

// `window`, one of the program's panels, was hidden: the release runs once `idleDelayMs` have
// passed since the last such hide with every panel noted here still hidden (one shown again puts
// it off to its next hide).
void noteWindowHidden(QWidget* window);
inline constexpr int idleDelayMs = 5000;

// Whether the pages of the loaded library at `path` stay mapped (one the panels and the
// selection reader run through).
bool keepsPagesOf(QStringView path);

// Tests: the delay after a hide, and how many releases ran so far.
void setIdleDelayForTesting(int milliseconds);
int releaseCount();

} // namespace idlememory
