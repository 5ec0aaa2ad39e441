#include "app/administration.hpp"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "app/file_devices.hpp"
#include "base/failure.hpp"

namespace {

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
    // PAPPL 1.4's PAPPL-Create-Printers (PAPPL 1.3 has no such operation).
    {static_cast<ipp_op_t>(0x402d), "add printers"},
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

namespace {

// PAM's questions answered with the password a client gave.
int answer_with_password(int count, const pam_message** messages, pam_response** answers, void* data) {
    const char* password = static_cast<const char*>(data);
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) replies[i].resp = strdup(password);
    }
    *answers = replies;
    return PAM_SUCCESS;
}

// Whether `user` signs in with `password` through the PAM service `service`
// (a name under /etc/pam.d, or a configuration file's path).
bool signs_in(const std::string& service, const std::string& user, const std::string& password) {
    pam_conv conversation{answer_with_password, const_cast<char*>(password.c_str())};
    pam_handle_t* pam = nullptr;
    const std::size_t slash = service.rfind('/');
    const int started =
        slash == std::string::npos
            ? pam_start(service.c_str(), user.c_str(), &conversation, &pam)
            : pam_start_confdir(service.substr(slash + 1).c_str(), user.c_str(), &conversation,
                                service.substr(0, slash).c_str(), &pam);
    if (started != PAM_SUCCESS) return false;
    int result = pam_authenticate(pam, PAM_SILENT);
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(pam, PAM_SILENT);
    pam_end(pam, result);
    return result == PAM_SUCCESS;
}

// The user and password of an HTTP Basic Authorization header; nothing for
// another.
std::optional<std::pair<std::string, std::string>> basic_credentials(pappl_client_t* client) {
    const char* field = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
    if (field == nullptr || std::strncmp(field, "Basic ", 6) != 0) return std::nullopt;
    char decoded[1024];
    int size = sizeof decoded;
    httpDecode64_2(decoded, &size, field + 6);
    const std::string text(decoded, static_cast<std::size_t>(std::max(size, 0)));
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    return std::make_pair(text.substr(0, colon), text.substr(colon + 1));
}

}  // namespace

void app::end_jobs_of(pappl_printer_t* printer) {
    papplPrinterCancelAllJobs(printer);
    // The job printing ends at its next look at its cancel: a job waiting
    // for a device looks every 5 seconds.
    for (int tenths = 0; tenths < 200 && papplPrinterGetNumberOfActiveJobs(printer) > 0; ++tenths) {
        usleep(100000);
    }
}

http_status_t app::authenticate(pappl_client_t* client, const char* group, gid_t, void* data) {
    const auto credentials = basic_credentials(client);
    if (!credentials || data == nullptr || !signs_in(static_cast<const char*>(data), credentials->first,
                                                     credentials->second)) {
        return HTTP_STATUS_UNAUTHORIZED;
    }
    papplClientSetUsername(client, credentials->first.c_str());
    const std::string admins = admin_group_of(papplClientGetSystem(client));
    if (group == nullptr || admins != group) return HTTP_STATUS_CONTINUE;  // a printer's print group: any user
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwnam_r(credentials->first.c_str(), &entry, text.data(), text.size(), &found) != 0 || found == nullptr) {
        return HTTP_STATUS_FORBIDDEN;
    }
    return may_administer(found->pw_uid, found->pw_gid, geteuid(), admins) ? HTTP_STATUS_CONTINUE
                                                                            : HTTP_STATUS_FORBIDDEN;
}

http_status_t app::authorize(pappl_client_t* client, bool allow_remote, const char* group, gid_t group_id,
                             http_status_t (*next)(pappl_client_t*, bool, const char*, gid_t)) {
    if (next == nullptr) return HTTP_STATUS_FORBIDDEN;
    if (is_local(client)) {
        // Printing and the jobs of the printers: anyone on the machine.
        if (allow_remote) return HTTP_STATUS_CONTINUE;
        return local_peer_may_administer(client) ? HTTP_STATUS_CONTINUE : HTTP_STATUS_FORBIDDEN;
    }
    if (!has_authentication(client)) return allow_remote ? HTTP_STATUS_CONTINUE : HTTP_STATUS_FORBIDDEN;
    return next(client, allow_remote, group, group_id);
}

void app::process_system_request(pappl_client_t* client, void (*next)(pappl_client_t*)) {
    if (next == nullptr) return;
    const std::string why = administration_refusal(client, papplClientGetOperation(client));
    if (!why.empty()) {
        papplClientRespondIPP(client, IPP_STATUS_ERROR_FORBIDDEN, "%s", why.c_str());
        return;
    }
    if (papplClientGetOperation(client) == IPP_OP_DELETE_PRINTER) {
        if (pappl_printer_t* printer = papplClientGetPrinter(client)) end_jobs_of(printer);
    }
    // A new printer's device where it may write, refused saying where it
    // may (the driver callback refuses it too, but PAPPL would answer
    // without the reason).
    if (papplClientGetOperation(client) == IPP_OP_CREATE_PRINTER) {
        ipp_attribute_t* device = ippFindAttribute(papplClientGetRequest(client), "smi55357-device-uri", IPP_TAG_ZERO);
        const char* uri = device != nullptr ? ippGetString(device, 0, nullptr) : nullptr;
        if (const std::string refusal = device_refusal(uri != nullptr ? uri : ""); !refusal.empty()) {
            papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, "%s", refusal.c_str());
            return;
        }
    }
    next(client);
}

bool app::authorize_web_page(pappl_client_t* client, decltype(&papplClientHTMLAuthorize) next) {
    if (next == nullptr) return false;
    const http_status_t code = papplClientIsAuthorized(client);
    if (code == HTTP_STATUS_CONTINUE) return true;
    if (code != HTTP_STATUS_FORBIDDEN) {
        // Sign in (401), or over TLS (426).
        papplClientRespond(client, code, nullptr, nullptr, 0, 0);
        return false;
    }
    const std::string text = base::text_of(base::Message::web_forbidden,
                                           {admin_group_of(papplClientGetSystem(client)), "pclraster-printer-app"}) +
                             "\n";
    if (papplClientRespond(client, HTTP_STATUS_FORBIDDEN, nullptr, "text/plain", 0, text.size())) {
        httpWrite2(papplClientGetHTTP(client), text.data(), text.size());
    }
    return false;
}
