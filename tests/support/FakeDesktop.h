#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Installs a fresh simulated desktop for each test and keeps a pointer to script it.
class PlatformFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<platform::fake::FakePlatform>();
        desktop = owned.get();
        platform::install(std::move(owned));
    }
    void TearDown() override { platform::install(nullptr); }

    // Runs the main loop's pending work until every accessibility read made in the background
    // has been answered (reads of an application that does not answer stay pending), and the
    // work those answers queued has run.
    void settleAccessibility()
    {
        for (int turn = 0; turn < 100; ++turn) {
            QCoreApplication::processEvents();
            if (desktop->accessibility().pendingBackgroundReads() != 0)
                continue;
            // The answers' own queued work may read again.
            QCoreApplication::processEvents();
            if (desktop->accessibility().pendingBackgroundReads() == 0)
                break;
        }
    }

    platform::fake::FakePlatform* desktop = nullptr;
};
