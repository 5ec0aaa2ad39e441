// A server that listens on loopback alone is advertised nowhere. PAPPL
// 1.3.1 starts its DNS-SD client (Avahi) whatever the server listens on,
// even for a server no other machine can reach, and logs an error where no
// Avahi daemon runs. The program takes over _papplDNSSDInit, which gives
// PAPPL its DNS-SD client: a server told to advertise nothing gets none.
// Checked with PAPPL 1.3.1, as the job gate is.
#pragma once

#include <string>

namespace app {

// From here on the process has no DNS-SD client (set once, before the
// server is made).
void advertise_nowhere();

// Empty when the program's _papplDNSSDInit stands before PAPPL's; else why
// not.
std::string advertising_missing();

}  // namespace app
