#include "base/stop.hpp"

#include <poll.h>
#include <signal.h>

#include <csignal>

#include "base/failure.hpp"

namespace base {

namespace {
// The token a signal stops, and the signal: a handler has no other way to
// reach them.
std::atomic<StopToken*> signalled_token{nullptr};
volatile std::sig_atomic_t signal_received = 0;

void request_stop(int signal) {
    signal_received = signal;
    if (StopToken* token = signalled_token.load()) token->request();
}
}  // namespace

void StopToken::check() const {
    if (requested()) fail(Message::cancelled);
}

// A signal that came between a check and the wait would not break the wait
// off: the wait is cut into short ones, each after a check.
bool wait_for_input(int fd, const StopToken& stop) {
    pollfd ready{fd, POLLIN, 0};
    while (!stop.requested()) {
        if (::poll(&ready, 1, 100) > 0) return true;  // input or its end; on a signal, checked again
    }
    return false;
}

StopOnSignals::StopOnSignals(StopToken& token, std::initializer_list<int> signals) {
    signalled_token.store(&token);
    struct sigaction action = {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    for (int signal : signals) ::sigaction(signal, &action, nullptr);
}

StopOnSignals::~StopOnSignals() { signalled_token.store(nullptr); }

int StopOnSignals::received() const { return signal_received; }

void StopOnSignals::end_as_signalled() const {
    const int signal = signal_received;
    if (signal == 0) return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

}  // namespace base
