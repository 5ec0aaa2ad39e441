/*
 * Decides who may administer the print server and who may act on a job or see its private values,
 * and puts these decisions in front of PAPPL's own handlers. The request wrappers take the handler
 * they stand before as `next` and call it once their own checks have passed. A client on the local
 * socket is known by the credentials the kernel reports, a remote one by a Basic password checked
 * through PAM when a service is set; may_administer then judges the account found. The user name
 * stored on the client is shared state: signing in sets it and later checks read it back, so
 * signing in has to come first.
 */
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
#include <string_view>
#include <utility>
#include <vector>

#include "app/file_devices.hpp"
#include "app/job_gate.hpp"
#include "app/state_file.hpp"
#include "app/web_pages.hpp"
#include "base/failure.hpp"

namespace {

// The administrative operations, in the words of their refusals.
struct Operation {
    ipp_op_t op;
    // Handed to the refusal message as an argument, so it has to read as part of a sentence.
    const char* what;
};
// An operation missing from this table is not refused by administration_refusal, so a new
// administrative operation needs an entry here.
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
    {IPP_OP_CANCEL_CURRENT_JOB, "cancel the job a printer prints"},
    {IPP_OP_DISABLE_PRINTER, "pause and resume printers"},
    {IPP_OP_ENABLE_PRINTER, "pause and resume printers"},
    {IPP_OP_SHUTDOWN_ALL_PRINTERS, "shut the server down"},
    {IPP_OP_PAPPL_FIND_DEVICES, "look for devices"},
    // PAPPL 1.4's PAPPL-Create-Printers (PAPPL 1.3 has no such operation).
    {static_cast<ipp_op_t>(0x402d), "add printers"},
};

// The group set on the system, or the built-in one where none is set.
std::string admin_group_of(pappl_system_t* system) {
    char group[256] = "";
    papplSystemGetAdminGroup(system, group, sizeof group);
    return group[0] != '\0' ? group : app::kAdminGroup;
}

bool is_local(pappl_client_t* client) { return httpAddrFamily(httpGetAddress(papplClientGetHTTP(client))) == AF_LOCAL; }

// Whether the client, on the control socket, is a user who may administer.
bool local_peer_may_administer(pappl_client_t* client) {
    // The kernel fills in these credentials, so they do not rest on anything the client says. If
    // they cannot be read, the client is refused.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(httpGetFd(papplClientGetHTTP(client)), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return app::may_administer(peer.uid, peer.gid, geteuid(), admin_group_of(papplClientGetSystem(client)));
}

// Whether the user of this name may administer.
bool user_may_administer(const std::string& name, const std::string& admin_group) {
    passwd entry{};
    passwd* found = nullptr;
    // The strings of the entry point into this buffer, so it has to outlive their use.
    std::vector<char> text(16384);
    // A name that does not exist is no error to getpwnam_r: it returns 0 and leaves `found` null,
    // hence both tests.
    return getpwnam_r(name.c_str(), &entry, text.data(), text.size(), &found) == 0 && found != nullptr &&
           app::may_administer(found->pw_uid, found->pw_gid, geteuid(), admin_group);
}

bool has_authentication(pappl_client_t* client) {
    const char* service = papplSystemGetAuthService(papplClientGetSystem(client));
    // An empty service name counts as none.
    return service != nullptr && *service != '\0';
}

}  // namespace

// Tries the cheapest proof first: root or the server's own user, then the group the caller came
// with, then the groups the user database lists. A lookup that fails ends in a refusal.
bool app::may_administer(uid_t uid, gid_t gid, uid_t server_uid, const std::string& admin_group) {
    // Comes before any lookup, so these two can still administer when the group does not exist.
    if (uid == 0 || uid == server_uid) return true;
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> text(16384);
    if (getgrnam_r(admin_group.c_str(), &entry, text.data(), text.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    const gid_t admins = found->gr_gid;
    // The group a process runs with may differ from the one in the user database, so it is
    // compared on its own.
    if (gid == admins) return true;
    passwd user{};
    passwd* known = nullptr;
    std::vector<char> user_text(16384);
    if (getpwuid_r(uid, &user, user_text.data(), user_text.size(), &known) != 0 || known == nullptr) return false;
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    // With more than 64 groups the first call returns -1 and writes the number needed into count.
    // For 70 groups the vector grows to 70 and the second call fills it.
    if (getgrouplist(known->pw_name, known->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(known->pw_name, known->pw_gid, groups.data(), &count) < 0) return false;
    }
    // Bounded by count and not by the vector's size: the unused entries are zeros and would pass
    // for group 0.
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<std::size_t>(i)] == admins) return true;
    }
    return false;
}

// Returns the reason for a refusal, or an empty string when the request may go on.
std::string app::administration_refusal(pappl_client_t* client, ipp_op_t op) {
    const Operation* found = nullptr;
    for (const Operation& o : kAdministration) {
        if (o.op == op) found = &o;
    }
    if (found == nullptr) return "";
    // A local client is judged by its account. A remote one passes here as soon as an
    // authentication service is set; its name and password are not looked at in this function.
    if (is_local(client) ? local_peer_may_administer(client) : has_authentication(client)) return "";
    const std::string group = admin_group_of(papplClientGetSystem(client));
    // A remote client without authentication that asks to create a printer gets the remote
    // message, with the group's name and "add printers" filled in.
    return base::text_of(is_local(client) ? base::Message::not_administrator : base::Message::not_administrator_remote,
                         {group, found->what});
}

namespace {

// PAM's questions answered with the password a client gave.
int answer_with_password(int count, const pam_message** messages, pam_response** answers, void* data) {
    // The pointer that signs_in placed in the conversation.
    const char* password = static_cast<const char*>(data);
    // PAM frees the array and the strings in it with free(), so they must come from calloc and
    // strdup and not from new.
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        // PAM's informational and error messages take no answer; calloc has left their resp null.
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) replies[i].resp = strdup(password);
    }
    *answers = replies;
    return PAM_SUCCESS;
}

// Whether `user` signs in with `password` through the PAM service `service`
// (a name under /etc/pam.d, or a configuration file's path).
bool signs_in(const std::string& service, const std::string& user, const std::string& password) {
    // The cast only fits PAM's void pointer, as the callback just reads the text. The password has
    // to live until pam_end.
    pam_conv conversation{answer_with_password, const_cast<char*>(password.c_str())};
    pam_handle_t* pam = nullptr;
    // The last slash parts directory and name: "/opt/conf/printer" becomes service "printer" in
    // directory "/opt/conf". A name without a slash is looked up in PAM's usual place.
    const std::size_t slash = service.rfind('/');
    const int started =
        slash == std::string::npos
            ? pam_start(service.c_str(), user.c_str(), &conversation, &pam)
            : pam_start_confdir(service.substr(slash + 1).c_str(), user.c_str(), &conversation,
                                service.substr(0, slash).c_str(), &pam);
    if (started != PAM_SUCCESS) return false;
    int result = pam_authenticate(pam, PAM_SILENT);
    // A right password is not enough: the account may have expired or be barred from signing in,
    // which this second step tells.
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(pam, PAM_SILENT);
    // Ends the session on both outcomes and hands PAM the last result.
    pam_end(pam, result);
    return result == PAM_SUCCESS;
}

// The user and password of an HTTP Basic Authorization header; nothing for
// another.
std::optional<std::pair<std::string, std::string>> basic_credentials(pappl_client_t* client) {
    const char* field = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
    if (field == nullptr || std::strncmp(field, "Basic ", 6) != 0) return std::nullopt;
    char decoded[1024];
    // Goes in as the buffer's room and comes back as the decoded length, which then bounds the
    // text.
    int size = sizeof decoded;
    httpDecode64_2(decoded, &size, field + 6);
    const std::string text(decoded, static_cast<std::size_t>(std::max(size, 0)));
    // The first colon parts the two, so a password may hold colons: "user:a:b" gives "user" and
    // "a:b". An empty user name is refused here, while an empty password is left to PAM.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    return std::make_pair(text.substr(0, colon), text.substr(colon + 1));
}

}  // namespace

namespace {

// The operations on one job that are its owner's (and the administrators'),
// in the words of their refusals.
constexpr Operation kOwners[] = {
    {IPP_OP_CANCEL_JOB, "cancel it"},          {IPP_OP_HOLD_JOB, "hold it"},
    {IPP_OP_RELEASE_JOB, "release it"},        {IPP_OP_RESTART_JOB, "restart it"},
    {IPP_OP_SET_JOB_ATTRIBUTES, "change it"},  {IPP_OP_SEND_DOCUMENT, "add to it"},
    {IPP_OP_SEND_URI, "add to it"},            {IPP_OP_CLOSE_JOB, "close it"},
    {IPP_OP_CANCEL_DOCUMENT, "cancel it"},
};

// A job's values that only its owner and the administrators see.
constexpr const char* kPrivateValues[] = {"job-name", "job-originating-user-name", "job-originating-host-name",
                                          "document-name-supplied"};

std::string user_name(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) == 0 && found != nullptr) return found->pw_name;
    // A user without an entry goes by number, so uid 1234 becomes "1234" and can still be compared
    // with a job's owner.
    return std::to_string(uid);
}

}  // namespace

// Takes the job PAPPL already knows, else the request's job-id, else the number that ends its
// job-uri: a URI ending in "/jobs/12" gives 12. Null when none of them leads to a job.
pappl_job_t* app::job_of_request(pappl_client_t* client) {
    if (pappl_job_t* job = papplClientGetJob(client)) return job;
    pappl_printer_t* printer = papplClientGetPrinter(client);
    ipp_t* request = papplClientGetRequest(client);
    if (printer == nullptr || request == nullptr) return nullptr;
    int id = 0;
    if (ipp_attribute_t* a = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER)) {
        id = ippGetInteger(a, 0);
    } else if (ipp_attribute_t* uri = ippFindAttribute(request, "job-uri", IPP_TAG_URI)) {
        const char* text = ippGetString(uri, 0, nullptr);
        const char* slash = text != nullptr ? std::strrchr(text, '/') : nullptr;
        // atoi gives 0 for text that is no number, and the test for id > 0 then turns it away.
        if (slash != nullptr) id = std::atoi(slash + 1);
    }
    return id > 0 ? papplPrinterFindJob(printer, id) : nullptr;
}

// Tries the strongest evidence first: the socket's credentials, then a password, then the name the
// request gives. Only the first two can make an administrator.
app::Requester app::requester_of(pappl_client_t* client) {
    const std::string admins = admin_group_of(papplClientGetSystem(client));
    if (is_local(client)) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(httpGetFd(papplClientGetHTTP(client)), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return {};
        return {user_name(peer.uid), may_administer(peer.uid, peer.gid, geteuid(), admins)};
    }
    if (has_authentication(client)) {
        const char* service = papplSystemGetAuthService(papplClientGetSystem(client));
        // Naming the administrators' group makes authenticate check membership as well, so
        // HTTP_STATUS_CONTINUE means an administrator here.
        if (authenticate(client, admins.c_str(), 0, const_cast<char*>(service)) == HTTP_STATUS_CONTINUE) {
            return {papplClientGetUsername(client), true};
        }
        // authenticate stores the name before it looks at the group, so a user who signed in but
        // is no administrator is still known by name.
        const char* signed_in = papplClientGetUsername(client);
        if (signed_in != nullptr && *signed_in != '\0') return {signed_in, false};
    }
    // Unauthenticated, a client is who it says it is, as CUPS takes it.
    ipp_attribute_t* name = ippFindAttribute(papplClientGetRequest(client), "requesting-user-name", IPP_TAG_NAME);
    const char* said = name != nullptr ? ippGetString(name, 0, nullptr) : nullptr;
    // Whatever name is given, it brings no administrator's rights; a request without one counts as
    // "guest".
    return {said != nullptr ? said : "guest", false};
}

http_status_t app::sign_in_web_client(pappl_client_t* client) {
    // Cleared first, so that a name web_viewer finds later comes from this authorization and is
    // not left from before it.
    if (!is_local(client)) papplClientSetUsername(client, nullptr);
    return papplClientIsAuthorized(client);
}

// Has to run after sign_in_web_client, whose stored user name it reads. A remote viewer who has
// not signed in gets a default Requester.
app::Requester app::web_viewer(pappl_client_t* client) {
    if (is_local(client)) return requester_of(client);
    const char* signed_in = papplClientGetUsername(client);
    if (signed_in == nullptr || *signed_in == '\0') return {};
    return {signed_in, user_may_administer(signed_in, admin_group_of(papplClientGetSystem(client)))};
}

// Returns the reason, or an empty string to go on. An operation outside kOwners or a request whose
// job is not found is not refused here but left to the handler.
std::string app::job_refusal(pappl_client_t* client, const Requester& requester) {
    const ipp_op_t op = papplClientGetOperation(client);
    const Operation* found = nullptr;
    for (const Operation& o : kOwners) {
        if (o.op == op) found = &o;
    }
    pappl_job_t* job = job_of_request(client);
    if (found == nullptr || job == nullptr || requester.administrator) return "";
    const char* owner = papplJobGetUsername(job);
    // A job without a recorded owner matches nobody, so just administrators may act on it.
    if (owner != nullptr && requester.name == owner) return "";
    return base::text_of(base::Message::not_job_owner,
                         {std::to_string(papplJobGetID(job)), owner != nullptr ? owner : "",
                          admin_group_of(papplClientGetSystem(client)), found->what});
}

// Works on the finished response, so it has to run after the handler that fills it.
void app::withhold_private_values(pappl_client_t* client, const Requester& requester) {
    ipp_t* response = papplClientGetResponse(client);
    if (requester.administrator || response == nullptr) return;
    // Each job's attributes are a group of their own, the job known by its
    // number (or, for Get-Job-Attributes, by the request).
    pappl_printer_t* printer = papplClientGetPrinter(client);
    std::vector<ipp_attribute_t*> group;
    const auto withhold = [&] {
        // The request's job is the starting point, and a job-id within the group replaces it. The
        // search goes through the request, so it does not move the walk over the response.
        pappl_job_t* job = job_of_request(client);
        for (ipp_attribute_t* a : group) {
            const char* name = ippGetName(a);
            if (name != nullptr && std::strcmp(name, "job-id") == 0 && printer != nullptr) {
                job = papplPrinterFindJob(printer, ippGetInteger(a, 0));
            }
        }
        const char* owner = job != nullptr ? papplJobGetUsername(job) : nullptr;
        // When no job or owner is found this does not return, and the values are withheld.
        if (owner != nullptr && requester.name == owner) return;
        for (ipp_attribute_t* a : group) {
            const char* name = ippGetName(a);
            for (const char* hidden : kPrivateValues) {
                // The value is overwritten and the attribute kept, so the response keeps its shape
                // for the client.
                if (name != nullptr && std::strcmp(name, hidden) == 0) ippSetString(response, &a, 0, "withheld");
            }
        }
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
        // An attribute without a name separates two groups. With jobs 5 and 6 in the response, the
        // separator between them settles job 5 before the attributes of job 6 are gathered.
        if (ippGetName(a) == nullptr || ippGetGroupTag(a) != IPP_TAG_JOB) {
            withhold();
            group.clear();
            continue;
        }
        group.push_back(a);
    }
    // No separator need follow the last group, so it is settled here.
    withhold();
}

void app::process_job_request(pappl_client_t* client, void (*next)(pappl_client_t*)) {
    if (next == nullptr) return;
    const Requester requester = requester_of(client);
    // Refused before `next` runs, so the job is left as it was.
    if (const std::string why = job_refusal(client, requester); !why.empty()) {
        papplClientRespondIPP(client, IPP_STATUS_ERROR_FORBIDDEN, "%s", why.c_str());
        return;
    }
    // PAPPL's own check of a job's owner compares the client's user name.
    if (!requester.name.empty()) papplClientSetUsername(client, requester.name.c_str());
    next(client);
    // Just this operation's answer is filtered here, once `next` has written it.
    if (papplClientGetOperation(client) == IPP_OP_GET_JOB_ATTRIBUTES) withhold_private_values(client, requester);
}

void app::cancel_own_jobs(pappl_client_t* client, const Requester& requester) {
    pappl_printer_t* printer = papplClientGetPrinter(client);
    // PAPPL's callback is a plain function pointer and cannot capture, so the requester and the
    // list travel through its data pointer.
    struct Mine {
        const Requester& requester;
        std::vector<pappl_job_t*> jobs;
    } mine{requester, {}};
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* data) {
            auto& m = *static_cast<Mine*>(data);
            const char* owner = papplJobGetUsername(job);
            if (owner != nullptr && m.requester.name == owner) m.jobs.push_back(job);
        },
        &mine, 1, 0);
    // Cancelled after the iteration has ended, so the list of active jobs does not change while it
    // is being walked.
    for (pappl_job_t* job : mine.jobs) papplJobCancel(job);
    papplClientRespondIPP(client, IPP_STATUS_OK, nullptr);
}

// Waits for at most 200 times 0.1 s, which is 20 seconds, and returns then even if a job is still
// active.
void app::end_jobs_of(pappl_printer_t* printer) {
    papplPrinterCancelAllJobs(printer);
    // The job printing ends at its next look at its cancel: a job waiting
    // for a device looks every 5 seconds.
    for (int tenths = 0; tenths < 200 && papplPrinterGetNumberOfActiveJobs(printer) > 0; ++tenths) {
        usleep(100000);
    }
}

// `data` carries the PAM service's name. 401 means no valid sign-in, 403 a valid one by a user
// outside the administrators, and HTTP_STATUS_CONTINUE lets the client go on.
http_status_t app::authenticate(pappl_client_t* client, const char* group, gid_t, void* data) {
    const auto credentials = basic_credentials(client);
    if (!credentials || data == nullptr || !signs_in(static_cast<const char*>(data), credentials->first,
                                                     credentials->second)) {
        return HTTP_STATUS_UNAUTHORIZED;
    }
    // Stored before the group is checked, so that requester_of and the web pages can name a user
    // who is then refused.
    papplClientSetUsername(client, credentials->first.c_str());
    const std::string admins = admin_group_of(papplClientGetSystem(client));
    if (group == nullptr || admins != group) return HTTP_STATUS_CONTINUE;  // a printer's print group: any user
    return user_may_administer(credentials->first, admins) ? HTTP_STATUS_CONTINUE : HTTP_STATUS_FORBIDDEN;
}

// Local clients are settled here without a password; `next` is reached just by remote clients when
// an authentication service is set.
http_status_t app::authorize(pappl_client_t* client, bool allow_remote, const char* group, gid_t group_id,
                             http_status_t (*next)(pappl_client_t*, bool, const char*, gid_t)) {
    if (next == nullptr) return HTTP_STATUS_FORBIDDEN;
    if (is_local(client)) {
        // Printing and the jobs of the printers: anyone on the machine.
        if (allow_remote) return HTTP_STATUS_CONTINUE;
        return local_peer_may_administer(client) ? HTTP_STATUS_CONTINUE : HTTP_STATUS_FORBIDDEN;
    }
    // With no service there is nobody to sign in, so a remote client may do just what is open to
    // remote clients.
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
    // The printer's number is noted before `next` deletes it, as it is needed afterwards to find
    // the spool files. 0 means no printer was deleted.
    int deleted = 0;
    if (papplClientGetOperation(client) == IPP_OP_DELETE_PRINTER) {
        if (pappl_printer_t* printer = papplClientGetPrinter(client)) {
            // The jobs have to stop before the printer they belong to goes away.
            end_jobs_of(printer);
            deleted = papplPrinterGetID(printer);
        }
    }
    // A new printer's device where it may write, refused saying where it
    // may (the driver callback refuses it too, but PAPPL would answer
    // without the reason).
    if (papplClientGetOperation(client) == IPP_OP_CREATE_PRINTER) {
        // IPP_TAG_ZERO finds the attribute whatever its value's type. A missing one is checked as
        // empty text.
        ipp_attribute_t* device = ippFindAttribute(papplClientGetRequest(client), "smi55357-device-uri", IPP_TAG_ZERO);
        const char* uri = device != nullptr ? ippGetString(device, 0, nullptr) : nullptr;
        if (const std::string refusal = device_refusal(uri != nullptr ? uri : ""); !refusal.empty()) {
            papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, "%s", refusal.c_str());
            return;
        }
    }
    next(client);
    ipp_t* response = papplClientGetResponse(client);
    // Spool files go only after PAPPL reports success; if the deletion failed, the printer still
    // has them.
    if (deleted != 0 && response != nullptr && ippGetStatusCode(response) == IPP_STATUS_OK) {
        remove_spool_files_of(deleted);
    }
    // Reached by each request that was passed on, whatever its outcome; refused ones have returned
    // above.
    save_after_request(client);
}

namespace {

// The web pages anyone may see (a printer's jobs, whose names and owners
// are their owners' and the administrators' (web_pages.hpp), media,
// printing defaults and supplies); the rest, and every form, are
// administration.
bool anyone_may_see(pappl_client_t* client) {
    if (papplClientGetMethod(client) != HTTP_STATE_GET) return false;
    const char* uri = papplClientGetURI(client);
    const std::string_view path = uri != nullptr ? uri : "";
    for (const std::string_view page : {"/jobs", "/media", "/printing", "/supplies"}) {
        // Only the end of the path is compared, because a printer's own path comes before it.
        if (path.ends_with(page)) return true;
    }
    return false;
}

}  // namespace

bool app::valid_form(pappl_client_t* client, int num_form, cups_option_t* form,
                     decltype(&papplClientIsValidForm) next) {
    if (next == nullptr) return false;
    // The authorization comes first, so a client that fails it does not get its form looked at by
    // `next`.
    return papplClientIsAuthorized(client) == HTTP_STATUS_CONTINUE && next(client, num_form, form);
}

// `next` has only to exist; it is not called, as the decision is made here.
bool app::authorize_web_page(pappl_client_t* client, decltype(&papplClientHTMLAuthorize) next) {
    if (next == nullptr) return false;
    // Runs for the open pages as well, so that a viewer who did sign in is known by name there;
    // the code it returns matters only for the others.
    const http_status_t code = sign_in_web_client(client);
    return anyone_may_see(client) || web_administrator(client, code);
}

// Whenever this returns false the client has already been answered, so the caller must not send a
// page of its own.
bool app::web_administrator(pappl_client_t* client, http_status_t code) {
    if (code == HTTP_STATUS_CONTINUE) return true;
    if (code != HTTP_STATUS_FORBIDDEN) {
        // Sign in (401), or over TLS (426).
        papplClientRespond(client, code, nullptr, nullptr, 0, 0);
        return false;
    }
    // What is left is 403: the page names the administrators' group, and the user too if one
    // signed in.
    const std::string admins = admin_group_of(papplClientGetSystem(client));
    const char* signed_in = papplClientGetUsername(client);
    refuse_page(client, HTTP_STATUS_FORBIDDEN,
                signed_in != nullptr && *signed_in != '\0'
                    ? base::text_of(base::Message::web_forbidden_signed_in, {signed_in, admins})
                    : base::text_of(base::Message::web_forbidden, {admins, "pclraster-printer-app"}));
    return false;
}
