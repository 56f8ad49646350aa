#pragma once

#include "result/SyntaxHighlighter.h"

#include <QtGlobal>

// Code highlighting stops at a time budget and shows the rest of a block plain. In the test
// programs its clock stands still (support/TestMain.cpp), so a call highlights all its code as
// on a quiet machine whatever the load. While one of these lives, the clock moves on one
// millisecond each time the highlighter reads it (when a call starts and before each line), so
// a call stops after the same lines on any machine, and `readings()` counts the lines the
// highlighter went through.
class TickingHighlightClock {
public:
    TickingHighlightClock()
    {
        SyntaxHighlighter::setClockForTesting([this] { return m_now++; });
    }
    ~TickingHighlightClock() { SyntaxHighlighter::setClockForTesting(standingStill); }
    TickingHighlightClock(const TickingHighlightClock&) = delete;
    TickingHighlightClock& operator=(const TickingHighlightClock&) = delete;

    qint64 readings() const { return m_now; }

    static qint64 standingStill() { return 0; }

private:
    qint64 m_now = 0;
};
