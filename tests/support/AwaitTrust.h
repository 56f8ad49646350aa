#pragma once

#include "platform/Accessibility.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <optional>

// Asks the desktop whether the program is trusted (with its prompt, which turns the desktop's
// accessibility support on) and runs the event loop until it answers: false when it says no or
// never answers within `patienceMs`. For programs that drive a desktop and need trust before
// their first step; the program itself never waits for the answer.
inline bool awaitTrust(platform::Accessibility& accessibility, int patienceMs = 60000)
{
    QObject context;
    std::optional<bool> answer;
    accessibility.askProcessTrusted(true, &context, [&answer](bool trusted) { answer = trusted; });
    QElapsedTimer clock;
    clock.start();
    while (!answer && clock.elapsed() < patienceMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answer.value_or(false);
}
