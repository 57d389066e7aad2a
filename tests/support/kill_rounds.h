#pragma once
// Kill tests: a writer runs in a child process that is killed with SIGKILL after a random
// delay, round after round, and the caller checks what each kill left behind.

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace killtest {

// How long `work` takes in this process, averaged over `times` runs.
inline std::chrono::microseconds TimeOf(const std::function<void()>& work, int times = 3) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        work();
    return std::chrono::duration_cast<std::chrono::microseconds>(
        (std::chrono::steady_clock::now() - t0) / times);
}

// Delays spread over a little more than one run of the writer, so some kills come before
// it starts writing, most while it writes and some after it has finished.
class Delays {
public:
    explicit Delays(std::chrono::microseconds runTime, unsigned seed = 20261215)
        : m_random(seed), m_when(0, runTime.count() * 13 / 10 + 2000) {}
    std::chrono::microseconds Next() { return std::chrono::microseconds(m_when(m_random)); }

private:
    std::mt19937 m_random;
    std::uniform_int_distribution<int64_t> m_when;
};

// Runs `work` in a child process, kills it with SIGKILL after `delay` and waits for it.
// False when the child could not be started.
inline bool RunAndKill(const std::function<void()>& work, std::chrono::microseconds delay) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        work();
        _exit(0);
    }
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return true;
}

} // namespace killtest
