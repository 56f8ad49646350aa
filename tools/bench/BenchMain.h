#pragma once

// What the benchmark programs' mains share: the test environment a widget benchmark runs in, and
// Google Benchmark's own run once the program has made its application.

#include <benchmark/benchmark.h>

#include <QStandardPaths>
#include <QtGlobal>

// Widgets draw off screen unless QT_QPA_PLATFORM names a display; settings and caches go to the
// test folders, never the user's. Call before the application is made.
inline void useOffscreenTestEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
}

// Runs the benchmarks the command line selects; 1 when it holds an argument nobody knows.
inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
