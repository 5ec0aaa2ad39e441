// A server that listens on loopback alone is advertised nowhere. PAPPL
// (1.3.1 to 1.4.11) starts its DNS-SD client (Avahi) whatever the server listens on,
// even for a server no other machine can reach, and logs an error where no
// Avahi daemon runs. The program takes over _papplDNSSDInit, which gives
// PAPPL its DNS-SD client: a server told to advertise nothing gets none.
// Such a server takes no printer on a dnssd:// device, which only a DNS-SD
// client finds (drivers.cpp, file_devices.cpp).
#pragma once

#include "app/pappl_private.hpp"

namespace app {

// From here on the process has no DNS-SD client (set once, before the
// server is made).
void advertise_nowhere();

// Whether the process advertises nothing.
bool advertises_nowhere();

// _papplDNSSDInit, taken over: PAPPL's DNS-SD client, or none.
AvahiClient* make_dnssd_client(pappl_system_t* system, AvahiClient* (*next)(pappl_system_t*));

}  // namespace app
