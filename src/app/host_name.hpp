// The server's host name, never the machine's. PAPPL 1.3.1's
// papplSystemSetHostName, which names the host in the printers' addresses,
// also writes the name into /etc/hostname and sets it as the machine's
// (sethostname), where it may (as root): a server told to name itself
// "localhost" renamed the machine it ran on. The program takes over
// sethostname and cupsFileOpen, through which PAPPL does it, and lets
// neither touch the machine's name: the server keeps the name it is given
// for its own. Checked with PAPPL 1.3.1, as the job gate is.
#pragma once

#include <string>

namespace app {

// Empty when the program's functions stand before the libraries'; else why
// not.
std::string host_name_missing();

}  // namespace app
