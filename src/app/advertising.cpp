#include "app/advertising.hpp"

#include <atomic>

namespace {

// Whether the process advertises nothing: set once, before the server is
// made.
std::atomic<bool> nowhere{false};

}  // namespace

void app::advertise_nowhere() { nowhere = true; }

bool app::advertises_nowhere() { return nowhere; }

AvahiClient* app::make_dnssd_client(pappl_system_t* system, AvahiClient* (*next)(pappl_system_t*)) {
    if (nowhere || next == nullptr) return nullptr;
    return next(system);
}
