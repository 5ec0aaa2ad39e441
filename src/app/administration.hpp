// Who may administer the server: add, change and delete printers, their
// devices and defaults, pause and resume them, look for devices and shut
// the server down. Root, the user the server runs as, and members of the
// administrators' group (lpadmin, unless the server's admin-group names
// another) may; anyone may print, list printers and jobs, and cancel their
// own jobs.
//
// A client of the control socket is known by its peer's credentials: PAPPL
// (1.3.1 to 1.4.11) lets every such client do everything, so its one check
// (_papplClientIsAuthorizedForGroup) is taken over for them. A TCP client
// goes through PAPPL's own check, with the program's authentication
// callback (papplSystemSetAuthCallback): it administers only signed in
// through the server's authentication service (a PAM service; HTTP Basic,
// over TLS but on localhost), as a user who may, and is refused without
// one, where PAPPL would let every client on localhost in. The web pages'
// forms go through the same check (papplClientHTMLAuthorize, taken over so
// that a refusal is a page that says who may), and the dispatchers of
// system and printer operations are taken over so that a refusal says who
// may.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <string>

namespace app {

// The administrators' group unless the server names another.
inline constexpr const char* kAdminGroup = "lpadmin";

// Whether user `uid` (whose group is `gid`) may administer a server run by
// `server_uid` whose administrators' group is `admin_group`: by the user's
// primary group or a supplementary one.
bool may_administer(uid_t uid, gid_t gid, uid_t server_uid, const std::string& admin_group);

// The refusal of IPP operation `op` to `client`, in words ("only root and
// members of lpadmin may add printers"); empty when the client may do it,
// when it is no administration, or when PAPPL's own authentication will ask
// the client to sign in.
std::string administration_refusal(pappl_client_t* client, ipp_op_t op);

// The server's authentication callback (papplSystemSetAuthCallback; `data`
// is the PAM service's name, or a PAM configuration file's path, which
// must outlive the server): a TCP client signed in with HTTP Basic as a
// user the service takes, who may administer where `group` is the
// administrators' group.
http_status_t authenticate(pappl_client_t* client, const char* group, gid_t group_id, void* data);

// PAPPL's check of a client, taken over: the control socket's clients by
// their credentials, TCP clients by PAPPL with authenticate().
http_status_t authorize(pappl_client_t* client, bool allow_remote, const char* group, gid_t group_id,
                        http_status_t (*next)(pappl_client_t*, bool, const char*, gid_t));

// Who asks: the user of the control socket (by its credentials), a TCP
// client signed in through the authentication service, else the user a
// client names (requesting-user-name), as CUPS takes an unauthenticated
// client; and whether that user may administer.
struct Requester {
    std::string name;
    bool administrator = false;
};
Requester requester_of(pappl_client_t* client);

// Signs a web page's client in, while its request's headers are there
// (PAPPL clears them as it answers): through the authentication service
// as the user it names (whose name the client then holds), else as no one,
// whatever an earlier request of the connection signed in as. The one
// check's answer for the client (papplClientIsAuthorized).
http_status_t sign_in_web_client(pappl_client_t* client);

// Who looks at a web page, as sign_in_web_client() found: the control
// socket's user, else the user signed in, else no one (an empty name,
// which owns no job); and whether that user may administer.
Requester web_viewer(pappl_client_t* client);

// The job a printer request is about (by its job-id or job-uri); null for
// none.
pappl_job_t* job_of_request(pappl_client_t* client);

// The refusal of an operation on one job (cancel, hold, release, change)
// to whoever is not its owner or an administrator, in words ("only the
// owner of job 3 (alice), root and members of lpadmin may cancel it");
// empty when the requester may.
std::string job_refusal(pappl_client_t* client, const Requester& requester);

// In an answer about jobs, the names and owners of other users' jobs
// withheld from a requester who is no administrator, as CUPS withholds
// them (JobPrivateValues).
void withhold_private_values(pappl_client_t* client, const Requester& requester);

// PAPPL's dispatcher of job operations, taken over: a job's operations
// are its owner's and the administrators'; its private values are theirs.
void process_job_request(pappl_client_t* client, void (*next)(pappl_client_t*));

// Cancel-My-Jobs: the requester's active jobs on the client's printer
// cancelled (PAPPL refuses it to all but administrators).
void cancel_own_jobs(pappl_client_t* client, const Requester& requester);

// Cancels the printer's jobs and waits (20 seconds at most) for the one
// printing to end: PAPPL deletes a printer whose job prints as that job
// ends, and then reads the printer it freed (job-process.c, finish_job),
// which brings the server down.
void end_jobs_of(pappl_printer_t* printer);

// PAPPL's dispatcher of system operations, taken over: an administrative
// one refused in words to a client who may not; a printer to delete has its
// jobs ended first.
void process_system_request(pappl_client_t* client, void (*next)(pappl_client_t*));

// A web page of the server's administration (its forms among them), taken
// over: the one check, and a refusal, a page in the site's style, that says
// who may and how to sign in; a printer's jobs, media, printing defaults and
// supplies anyone may see (its own page too, which PAPPL never checks).
bool authorize_web_page(pappl_client_t* client, decltype(&papplClientHTMLAuthorize) next);

// Whether a web page's client administers, by the one check's answer
// (sign_in_web_client's); else it is answered: asked to sign in (401), to
// come over TLS (426), or refused with a page that says who may (403).
bool web_administrator(pappl_client_t* client, http_status_t code);

// A web page's form, taken over: valid only from a client who may
// administer. PAPPL takes the session's token, which every page hands to
// whoever asks, as the form's permission (a printer's own page pauses it,
// holds its jobs, makes it the default, prints a test page).
bool valid_form(pappl_client_t* client, int num_form, cups_option_t* form, decltype(&papplClientIsValidForm) next);

}  // namespace app
