#include "base/stop.hpp"

#include <signal.h>

#include "base/failure.hpp"

namespace base {

namespace {
// The token a signal stops: a handler has no other way to reach it.
std::atomic<StopToken*> signalled_token{nullptr};

void request_stop(int) {
    if (StopToken* token = signalled_token.load()) token->request();
}
}  // namespace

void StopToken::check() const {
    if (requested()) fail(Message::cancelled);
}

StopOnSignals::~StopOnSignals() { signalled_token.store(nullptr); }

StopOnSignals::StopOnSignals(StopToken& token, std::initializer_list<int> signals) {
    signalled_token.store(&token);
    struct sigaction action = {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    for (int signal : signals) ::sigaction(signal, &action, nullptr);
}

}  // namespace base
