#include "core/IdleMemory.h"

#include <QHostAddress>
#include <QLibrary>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

const long pageSize = sysconf(_SC_PAGESIZE);

// Whether the page at `address` is mapped in (from /proc/self/pagemap).
bool resident(const void* address)
{
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const off_t offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / pageSize * sizeof entry);
    const bool read = pread(pagemap, &entry, sizeof entry, offset) == static_cast<ssize_t>(sizeof entry);
    close(pagemap);
    return read && (entry >> 63);
}

// The resident pages of code of the loaded libraries whose path holds `name`. (Their other
// read-only pages hold the symbol tables, which every lookup of a symbol reads.)
long residentCodePages(const char* name)
{
    struct Count {
        const char* name;
        long pages = 0;
    } count{name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* count = static_cast<Count*>(data);
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, count->name))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || !(segment.p_flags & PF_X))
                    continue;
                const std::uintptr_t start = (info->dlpi_addr + segment.p_vaddr + pageSize - 1) & ~(pageSize - 1);
                for (std::uintptr_t page = start; page + pageSize <= info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
                     page += pageSize)
                    count->pages += resident(reinterpret_cast<const void*>(page));
            }
            return 0;
        },
        &count);
    return count.pages;
}

TEST(IdleMemory, ALibrarysUnchangedPagesGoAndComeBackWithTheirBytesWhileAChangedPageStays)
{
    QLibrary library(QStringLiteral(IDLE_MEMORY_FIXTURE));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    const auto bytesOf = reinterpret_cast<const unsigned char* (*)()>(library.resolve("idle_memory_fixture"));
    ASSERT_TRUE(bytesOf);
    const unsigned char* bytes = bytesOf();
    constexpr int pages = 16;
    constexpr int changedPage = 5;
    int sum = 0;
    for (int page = 0; page < pages; ++page)
        sum += bytes[page * pageSize];
    ASSERT_EQ(sum, pages * 0x5a);
    // A private copy of one page, as a debugger's breakpoint makes: dropping it would lose it.
    auto* changed = const_cast<unsigned char*>(bytes + changedPage * pageSize);
    ASSERT_EQ(mprotect(changed, pageSize, PROT_READ | PROT_WRITE), 0);
    changed[7] = 0xa5;
    ASSERT_EQ(mprotect(changed, pageSize, PROT_READ), 0);
    for (int page = 0; page < pages; ++page)
        ASSERT_TRUE(resident(bytes + page * pageSize)) << page;

    const idlememory::Released released = idlememory::releaseNow();

    EXPECT_GE(released.residentBytes, (pages - 1) * pageSize);
    EXPECT_GE(released.objects, 1);
    for (int page = 0; page < pages; ++page)
        EXPECT_EQ(resident(bytes + page * pageSize), page == changedPage) << page;
    for (long at = 0; at < pages * pageSize; ++at) {
        const unsigned char expected = at == changedPage * pageSize + 7 ? 0xa5 : 0x5a;
        ASSERT_EQ(bytes[at], expected) << "byte " << at;
    }
    EXPECT_TRUE(resident(bytes));
}

TEST(IdleMemory, WhatThePanelsRunThroughStaysAndWhatGoesStillWorks)
{
    // Qt Network (requests) goes; Qt Widgets and Core (a panel's show) stay.
    QHostAddress address(QStringLiteral("127.0.0.1"));
    ASSERT_GT(residentCodePages("libQt6Network"), 0);
    const long widgets = residentCodePages("libQt6Widgets");
    const long core = residentCodePages("libQt6Core");
    ASSERT_GT(widgets, 0);

    idlememory::releaseNow();

    EXPECT_EQ(residentCodePages("libQt6Network"), 0);
    EXPECT_GE(residentCodePages("libQt6Widgets"), widgets);
    EXPECT_GE(residentCodePages("libQt6Core"), core * 9 / 10);
    EXPECT_EQ(QHostAddress(QStringLiteral("10.1.2.3")).toString(), QStringLiteral("10.1.2.3"));
    EXPECT_TRUE(address.isLoopback());
    EXPECT_GT(residentCodePages("libQt6Network"), 0);
}

TEST(IdleMemory, AReleaseFollowsAHideOnceWhileThePanelStaysHidden)
{
    idlememory::setIdleDelayForTesting(50);
    QWidget panel;
    const int before = idlememory::releaseCount();
    panel.show();
    panel.hide();
    idlememory::noteWindowHidden(&panel);
    // Shown again before the program went idle: nothing is given back.
    panel.show();
    QTest::qWait(300);
    EXPECT_EQ(idlememory::releaseCount(), before);

    panel.hide();
    idlememory::noteWindowHidden(&panel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return idlememory::releaseCount() == before + 1; }, 5000));
    // Once: staying hidden does not repeat it.
    QTest::qWait(300);
    EXPECT_EQ(idlememory::releaseCount(), before + 1);
    idlememory::setIdleDelayForTesting(idlememory::idleDelayMs);
}

} // namespace
