#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

// Another process held still (stopped) for a while, to make it late, and let go on again at the
// end whatever happens. It is let go from a thread of its own, so that it goes on even while the
// main thread is the one waiting for it.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~StoppedProcess()
    {
        if (m_thread.joinable())
            m_thread.join();
        resume();
    }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    void resume()
    {
        ::kill(m_pid, SIGCONT);
        m_resumed = true;
    }
    // Lets it go on after `delay`, whatever the main thread does meanwhile.
    void resumeAfter(std::chrono::milliseconds delay)
    {
        m_thread = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            resume();
        });
    }
    bool resumed() const { return m_resumed; }

private:
    pid_t m_pid;
    std::atomic<bool> m_resumed = false;
    std::thread m_thread;
};
