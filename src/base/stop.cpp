#include "base/stop.hpp"

#include <csignal>

#include "base/failure.hpp"

namespace base {

namespace {
// Set once, from a signal handler; read by the work in progress.
volatile std::sig_atomic_t stop_flag = 0;
}  // namespace

void request_stop() { stop_flag = 1; }

bool stop_requested() { return stop_flag != 0; }

void check_stop() {
    if (stop_requested()) fail(Message::cancelled);
}

}  // namespace base
