#pragma once

#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Platform.h"
#include "support/AwaitTrust.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

// The desktop's platform as the program opens it, with the desktop's accessibility turned on
// as at a first launch: for tests on the private desktop session's X server and accessibility
// bus. Where this session has neither, the test is skipped; where accessibility cannot be
// turned on, it fails. Either way nothing is ready and the test ends there:
//     AccessibleX11Desktop desktop("e2e.x11_trust");
//     if (!desktop.ready())
//         return;
class AccessibleX11Desktop {
public:
    // `ctest`: the desktop test that runs the test, named where the test is skipped.
    explicit AccessibleX11Desktop(const char* ctest) { open(ctest); }
    AccessibleX11Desktop(const AccessibleX11Desktop&) = delete;
    AccessibleX11Desktop& operator=(const AccessibleX11Desktop&) = delete;

    bool ready() const { return m_accessibility != nullptr; }
    ::platform::x11::X11Platform& platform() const { return *m_platform; }
    ::platform::x11::X11Accessibility& accessibility() const { return *m_accessibility; }

private:
    // Void, for gtest's skip and assertions, which return from it.
    void open(const char* ctest)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (ctest runs it in " << ctest << ")";
        QString error;
        m_platform = ::platform::x11::X11Platform::create(&error);
        if (!m_platform)
            GTEST_SKIP() << qPrintable(error);
        auto& accessibility = static_cast<::platform::x11::X11Accessibility&>(m_platform->accessibility());
        if (!accessibility.hasService())
            GTEST_SKIP() << "no accessibility bus in this session";
        ASSERT_TRUE(awaitTrust(accessibility));
        m_accessibility = &accessibility;
    }

    std::unique_ptr<::platform::x11::X11Platform> m_platform;
    ::platform::x11::X11Accessibility* m_accessibility = nullptr;
};
