#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"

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

    platform::fake::FakePlatform* desktop = nullptr;
};
