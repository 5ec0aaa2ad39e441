// The server's control socket, where the sub-commands find it. The system's
// server (root's, or the service's own user's) has it in
// /run/pclraster-printer-app/, a folder the service owns, where PAPPL 1.3.1
// puts root's in /run itself. A user's own server has it in a folder only
// that user may write: the user's runtime folder ($XDG_RUNTIME_DIR), else a
// folder of the user's own made in the temporary folder, where PAPPL puts
// it in the temporary folder itself, whose names anyone may take first.
// `--control-socket=PATH` chooses another, for the server and the
// sub-commands alike (a server of one's own beside the service). The
// program takes over PAPPL's choice (_papplMainloopGetServerPath) so that
// the server and every sub-command agree.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The system's server runs as this user (made by the package), or as root.
inline constexpr const char* kServiceUser = "pclraster-printer-app";
// The folder of the system server's control socket.
inline constexpr const char* kSocketFolder = "/run/pclraster-printer-app";

// Takes `--control-socket=PATH` (or `--control-socket PATH`) out of the
// command line `words`: the path, or nothing when the words name none.
std::optional<std::string> take_control_socket(std::vector<std::string>& words);

// The control socket chosen on the command line, for this process: set
// once, before PAPPL starts.
void choose_control_socket(const std::string& path);

// The control socket of the server of the program named `base` run by
// `uid`: the chosen one, where one is.
std::string control_socket(const std::string& base, uid_t uid);

// Makes the folder of the control socket `path` where it is one of the
// program's own (the system server's, a user's private one); false with
// errno set when it cannot.
bool make_socket_folder(const std::string& path);

// Who owns the control socket at `path` when it is someone other than the
// user, root or the service's user, whom a client must not trust (anyone
// could have made it, and read what is sent to it); empty when the socket
// may be used, or is not there.
std::string untrusted_owner(const std::string& path);

// Whether a server answers on the control socket `path`.
bool server_listens(const std::string& path);

// The control sockets a sub-command of the program named `base` tries, as
// PAPPL does: the user's server's, then root's.
std::vector<std::string> client_sockets(const std::string& base);

// _papplMainloopGetServerPath, taken over: the control socket of the
// program named `base` run by `uid`, written into `buffer`.
char* write_server_path(const char* base, uid_t uid, char* buffer, std::size_t size);

}  // namespace app
