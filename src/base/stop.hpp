// A request to stop one job: the program's signal handler makes it (a print
// filter is sent SIGTERM when its job is cancelled), or a server when it
// cancels one of its jobs; the work in progress checks for it
// and ends, so that the job written so far is closed properly. Each job has
// its own token.
#pragma once

#include <atomic>
#include <initializer_list>

namespace base {

class StopToken {
public:
    // Async-signal-safe: only sets a flag.
    void request() noexcept { stop_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return stop_.load(std::memory_order_relaxed); }
    // Refuses with "the job was cancelled" once a stop has been requested.
    void check() const;

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    std::atomic<bool> stop_{false};
};

// Waits until `fd` has input (or its end) to read: true then, false once
// `stop` asks, even when the signal that asked came just before the wait
// began.
bool wait_for_input(int fd, const StopToken& stop);

// While it lives, each of `signals` asks `token` to stop. The handler is
// installed without SA_RESTART, so that a read waiting for input returns at
// once. One at a time in a process.
class StopOnSignals {
public:
    StopOnSignals(StopToken& token, std::initializer_list<int> signals);
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
    ~StopOnSignals();

    // The signal that asked last, 0 for none.
    int received() const;
    // Ends the process as that signal would have, so that whoever started
    // it sees it was stopped; does nothing when none came.
    void end_as_signalled() const;
};

}  // namespace base
