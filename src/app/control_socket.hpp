// The server's control socket, where the sub-commands find it. The system's
// server (root's, or the service's own user's) has it in
// /run/pclraster-printer-app/, a folder the service owns, where PAPPL 1.3.1
// puts root's in /run itself; a user's own server has it in the temporary
// folder, as PAPPL has it. The program takes over PAPPL's choice
// (_papplMainloopGetServerPath) so that the server and every sub-command
// agree. Checked with PAPPL 1.3.1, as the job gate is.
#pragma once

#include <sys/types.h>

#include <string>

namespace app {

// The system's server runs as this user (made by the package), or as root.
inline constexpr const char* kServiceUser = "pclraster-printer-app";
// The folder of the system server's control socket.
inline constexpr const char* kSocketFolder = "/run/pclraster-printer-app";

// The control socket of the server of the program named `base` run by `uid`.
std::string control_socket(const std::string& base, uid_t uid);

// Whether a server answers on the control socket `path`.
bool server_listens(const std::string& path);

// Empty when the program's choice stands before PAPPL's; else why not.
std::string control_socket_missing();

}  // namespace app
