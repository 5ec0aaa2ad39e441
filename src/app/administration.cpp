#include "app/administration.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "app/file_devices.hpp"
#include "base/failure.hpp"
#include "app/takeovers.hpp"

namespace {

using IsAuthorized = http_status_t (*)(pappl_client_t*, bool, const char*, gid_t);
using ProcessIpp = void (*)(pappl_client_t*);
using HtmlAuthorize = bool (*)(pappl_client_t*);

const char* const kTakenOver[] = {"_papplClientIsAuthorizedForGroup", "_papplSystemProcessIPP",
                                  "papplClientHTMLAuthorize"};

struct PapplChecks {
    IsAuthorized is_authorized = nullptr;
    ProcessIpp process_system_ipp = nullptr;
    HtmlAuthorize html_authorize = nullptr;
};

const PapplChecks& library_checks() {
    static const PapplChecks found{app::library_function<IsAuthorized>(kTakenOver[0]),
                                   app::library_function<ProcessIpp>(kTakenOver[1]),
                                   app::library_function<HtmlAuthorize>(kTakenOver[2])};
    return found;
}

// The administrative operations, in the words of their refusals.
struct Operation {
    ipp_op_t op;
    const char* what;
};
constexpr Operation kAdministration[] = {
    {IPP_OP_CREATE_PRINTER, "add printers"},
    {IPP_OP_DELETE_PRINTER, "delete printers"},
    {IPP_OP_SET_SYSTEM_ATTRIBUTES, "change the server's settings"},
    {IPP_OP_SET_PRINTER_ATTRIBUTES, "change printers"},
    {IPP_OP_DISABLE_ALL_PRINTERS, "pause and resume printers"},
    {IPP_OP_ENABLE_ALL_PRINTERS, "pause and resume printers"},
    {IPP_OP_PAUSE_ALL_PRINTERS, "pause and resume printers"},
    {IPP_OP_PAUSE_ALL_PRINTERS_AFTER_CURRENT_JOB, "pause and resume printers"},
    {IPP_OP_RESUME_ALL_PRINTERS, "pause and resume printers"},
    {IPP_OP_PAUSE_PRINTER, "pause and resume printers"},
    {IPP_OP_RESUME_PRINTER, "pause and resume printers"},
    {IPP_OP_HOLD_NEW_JOBS, "hold and release printers' jobs"},
    {IPP_OP_RELEASE_HELD_NEW_JOBS, "hold and release printers' jobs"},
    {IPP_OP_CANCEL_JOBS, "cancel every job of a printer"},
    {IPP_OP_SHUTDOWN_ALL_PRINTERS, "shut the server down"},
    {IPP_OP_PAPPL_FIND_DEVICES, "look for devices"},
};

std::string admin_group_of(pappl_system_t* system) {
    char group[256] = "";
    papplSystemGetAdminGroup(system, group, sizeof group);
    return group[0] != '\0' ? group : app::kAdminGroup;
}

bool is_local(pappl_client_t* client) { return httpAddrFamily(httpGetAddress(papplClientGetHTTP(client))) == AF_LOCAL; }

// Whether the client, on the control socket, is a user who may administer.
bool local_peer_may_administer(pappl_client_t* client) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(httpGetFd(papplClientGetHTTP(client)), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return app::may_administer(peer.uid, peer.gid, geteuid(), admin_group_of(papplClientGetSystem(client)));
}

bool has_authentication(pappl_client_t* client) {
    const char* service = papplSystemGetAuthService(papplClientGetSystem(client));
    return service != nullptr && *service != '\0';
}

}  // namespace

bool app::may_administer(uid_t uid, gid_t gid, uid_t server_uid, const std::string& admin_group) {
    if (uid == 0 || uid == server_uid) return true;
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> text(16384);
    if (getgrnam_r(admin_group.c_str(), &entry, text.data(), text.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    const gid_t admins = found->gr_gid;
    if (gid == admins) return true;
    passwd user{};
    passwd* known = nullptr;
    std::vector<char> user_text(16384);
    if (getpwuid_r(uid, &user, user_text.data(), user_text.size(), &known) != 0 || known == nullptr) return false;
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (getgrouplist(known->pw_name, known->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(known->pw_name, known->pw_gid, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<std::size_t>(i)] == admins) return true;
    }
    return false;
}

std::string app::administration_refusal(pappl_client_t* client, ipp_op_t op) {
    const Operation* found = nullptr;
    for (const Operation& o : kAdministration) {
        if (o.op == op) found = &o;
    }
    if (found == nullptr) return "";
    if (is_local(client) ? local_peer_may_administer(client) : has_authentication(client)) return "";
    const std::string group = admin_group_of(papplClientGetSystem(client));
    return base::text_of(is_local(client) ? base::Message::not_administrator : base::Message::not_administrator_remote,
                         {group, found->what});
}

std::string app::administration_missing() {
    return takeovers_missing(
        {"_papplClientIsAuthorizedForGroup", "_papplSystemProcessIPP", "papplClientHTMLAuthorize"});
}

// PAPPL's functions, taken over (the program's definitions come before the
// library's); their names are PAPPL's.
extern "C" {

// PAPPL's one check of a client: for the server's administration (no
// remote access asked), or for printing and jobs (a printer's print group,
// another user's job), which the program leaves to PAPPL.
http_status_t _papplClientIsAuthorizedForGroup(  // NOLINT(bugprone-reserved-identifier)
    pappl_client_t* client, bool allow_remote, const char* group, gid_t group_id) {
    const IsAuthorized next = library_checks().is_authorized;
    if (next == nullptr) return HTTP_STATUS_FORBIDDEN;
    if (allow_remote) return next(client, allow_remote, group, group_id);
    if (is_local(client)) return local_peer_may_administer(client) ? HTTP_STATUS_CONTINUE : HTTP_STATUS_FORBIDDEN;
    if (has_authentication(client)) return next(client, allow_remote, group, group_id);
    return HTTP_STATUS_FORBIDDEN;
}

// A system operation: an administrative one refused in words to a client
// who may not; a printer whose device may not write where it points
// refused saying where it may.
void _papplSystemProcessIPP(pappl_client_t* client) {  // NOLINT(bugprone-reserved-identifier)
    const ProcessIpp next = library_checks().process_system_ipp;
    if (next == nullptr) return;
    const std::string why = app::administration_refusal(client, papplClientGetOperation(client));
    if (!why.empty()) {
        papplClientRespondIPP(client, IPP_STATUS_ERROR_FORBIDDEN, "%s", why.c_str());
        return;
    }
    // A new printer's device where it may write (file_devices.hpp).
    if (papplClientGetOperation(client) == IPP_OP_CREATE_PRINTER) {
        ipp_attribute_t* device = ippFindAttribute(papplClientGetRequest(client), "smi55357-device-uri", IPP_TAG_ZERO);
        const char* uri = device != nullptr ? ippGetString(device, 0, nullptr) : nullptr;
        if (const std::string refusal = app::device_refusal(uri != nullptr ? uri : ""); !refusal.empty()) {
            papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, "%s", refusal.c_str());
            return;
        }
    }
    next(client);
}

// A web page of the server's administration (its forms among them),
// through the one check whether or not the server has an authentication
// service.
bool papplClientHTMLAuthorize(pappl_client_t* client) {
    const HtmlAuthorize next = library_checks().html_authorize;
    if (next == nullptr) return false;
    if (has_authentication(client)) return next(client);
    if (papplClientIsAuthorized(client) == HTTP_STATUS_CONTINUE) return true;
    const std::string text = base::text_of(base::Message::web_forbidden,
                                           {admin_group_of(papplClientGetSystem(client)), "pclraster-printer-app"}) +
                             "\n";
    if (papplClientRespond(client, HTTP_STATUS_FORBIDDEN, nullptr, "text/plain", 0, text.size())) {
        httpWrite2(papplClientGetHTTP(client), text.data(), text.size());
    }
    return false;
}

}  // extern "C"
