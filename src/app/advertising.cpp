#include "app/advertising.hpp"

#include <pappl/pappl.h>

#include <atomic>

#include "app/takeovers.hpp"

namespace {

using DnssdInit = void* (*)(pappl_system_t*);

// Whether the process advertises nothing: set once, before the server is
// made.
std::atomic<bool> nowhere{false};

}  // namespace

void app::advertise_nowhere() { nowhere = true; }

std::string app::advertising_missing() { return takeovers_missing({"_papplDNSSDInit"}); }

// PAPPL's function, taken over (the program's definition comes before the
// library's); its name is PAPPL's. Its DNS-SD client, or none.
extern "C" void* _papplDNSSDInit(pappl_system_t* system) {  // NOLINT(bugprone-reserved-identifier)
    if (nowhere) return nullptr;
    static const auto next = app::library_function<DnssdInit>("_papplDNSSDInit");
    return next != nullptr ? next(system) : nullptr;
}
