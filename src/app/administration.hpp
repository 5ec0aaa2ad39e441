// Who may administer the server: add, change and delete printers, their
// devices and defaults, pause and resume them, look for devices and shut
// the server down. Root, the user the server runs as, and members of the
// administrators' group (lpadmin, unless the server's admin-group names
// another) may; anyone may print, list printers and jobs, and cancel their
// own jobs. PAPPL 1.3.1 lets every client of its control socket, and
// every client on localhost when it has no authentication service, do
// everything. The program takes over PAPPL's one check
// (_papplClientIsAuthorizedForGroup): a client of the control socket is
// known by its peer's credentials; a TCP client administers only through
// the server's authentication service (PAPPL asks it to sign in), and is
// refused without one. It also takes over PAPPL's dispatcher of system
// operations and the web pages' check (papplClientHTMLAuthorize), so that
// a refusal says who may, and the web pages' forms go through the same
// check even where PAPPL would let everyone in. Checked with PAPPL 1.3.1,
// as the job gate is.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <string>

namespace app {

// The administrators' group unless the server names another.
inline constexpr const char* kAdminGroup = "lpadmin";

// Whether user `uid` (whose group is `gid`) may administer a server run by
// `server_uid` whose administrators' group is `admin_group`.
bool may_administer(uid_t uid, gid_t gid, uid_t server_uid, const std::string& admin_group);

// The refusal of IPP operation `op` to `client`, in words ("only root and
// members of lpadmin may add printers"); empty when the client may do it,
// when it is no administration, or when PAPPL's own authentication will ask
// the client to sign in.
std::string administration_refusal(pappl_client_t* client, ipp_op_t op);

// Empty when the program's checks stand before PAPPL's; else why not.
std::string administration_missing();

}  // namespace app
