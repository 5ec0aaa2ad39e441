/*
 * Writes parts of the web interface in place of PAPPL's and wraps other pages of PAPPL's with a
 * sign-in or a save. The add functions register page callbacks by path, each with its printer or
 * the system as data, as the interface options allow. When PAPPL then iterates jobs to fill a
 * table, iterate_jobs recognises the library's row callback and substitutes write_row, which
 * decides by the viewer what each row shows. Text that comes from jobs or supplies goes through
 * `escaped` on its way into the HTML.
 */
#include "app/web_pages.hpp"

#include <dlfcn.h>

#include <ctime>
#include <iterator>
#include <string>

#include "app/administration.hpp"
#include "app/defaults_page.hpp"
#include "app/pappl_private.hpp"
#include "app/state_file.hpp"

namespace {

// A jobs table being written: its page's client, and who looks at it.
struct Table {
    // Borrowed, not owned: the table lives on iterate_jobs' stack for the length of one iteration.
    pappl_client_t* client;
    app::Requester viewer;
};

// Whether the two functions are of one library.
bool of_one_library(void* a, void* b) {
    // dli_fbase is the address at which the object holding the function is loaded, so equal bases
    // mean one library. If dladdr finds either address in no object the answer is false, and
    // iterate_jobs then leaves the callback as it is.
    Dl_info first{};
    Dl_info second{};
    return dladdr(a, &first) != 0 && dladdr(b, &second) != 0 && first.dli_fbase == second.dli_fbase;
}

std::string clock_time(std::time_t at) {
    std::tm date{};
    // localtime_r fills the caller's own tm, so pages written by several threads at once do not
    // overwrite each other's time. %X follows the C library's current locale.
    localtime_r(&at, &date);
    char text[64] = "";
    std::strftime(text, sizeof text, "%X", &date);
    return text;
}

// When the job was queued, started or ended ("Aborted at 03:13:29"), in
// PAPPL's words, in the reader's language.
std::string when_of(pappl_client_t* client, pappl_job_t* job) {
    // Pending and held jobs keep these first values, the creation time included; the other states
    // replace both.
    const char* key = "Queued at %s";
    std::time_t at = papplJobGetTimeCreated(job);
    switch (papplJobGetState(job)) {
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_HELD: break;
        case IPP_JSTATE_PROCESSING:
        case IPP_JSTATE_STOPPED:
            // A cancelled job stays in its processing or stopped state until it has wound down.
            // Until then it reads "Canceling", without a time.
            if (papplJobIsCanceled(job)) return papplClientGetLocString(client, "Canceling");
            key = "Started at %s";
            at = papplJobGetTimeProcessed(job);
            break;
        case IPP_JSTATE_ABORTED:
            key = "Aborted at %s";
            at = papplJobGetTimeCompleted(job);
            break;
        case IPP_JSTATE_CANCELED:
            key = "Canceled at %s";
            at = papplJobGetTimeCompleted(job);
            break;
        case IPP_JSTATE_COMPLETED:
            key = "Completed at %s";
            at = papplJobGetTimeCompleted(job);
            break;
    }
    std::string text = papplClientGetLocString(client, key);
    // The hole is filled by replacement rather than by a printf, so a translated string is never
    // used as a format. "Aborted at %s" with 03:13:29 becomes "Aborted at 03:13:29", and a
    // translation without %s is shown without the time.
    if (const std::size_t hole = text.find("%s"); hole != std::string::npos) text.replace(hole, 2, clock_time(at));
    return text;
}

// Whether the job's message says more than its state: why it was aborted,
// how far it is, what it waits for.
bool message_tells(ipp_jstate_t state) {
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED ||
           state == IPP_JSTATE_ABORTED;
}

void escaped(pappl_client_t* client, const char* text) {
    // A length of 0 makes PAPPL escape up to the terminating null. Null text writes nothing, so a
    // job without an owner leaves its cell empty.
    if (text != nullptr) papplClientHTMLEscape(client, text, 0);
}

// A button of the jobs page's form for the job.
void job_button(pappl_client_t* client, pappl_job_t* job, const char* action, const char* label) {
    // The form goes to the printer's jobs page, whichever page the table stands on, because that
    // page handles these actions. `action` and the translated label enter the HTML unescaped, so
    // callers must pass fixed words, as job_buttons does.
    char path[256] = "";
    papplPrinterGetPath(papplJobGetPrinter(job), "jobs", path, sizeof path);
    papplClientHTMLStartForm(client, path, false);
    papplClientHTMLPrintf(client,
                          "<input type=\"hidden\" name=\"action\" value=\"%s\"><input type=\"hidden\" "
                          "name=\"job-id\" value=\"%d\"><input type=\"submit\" value=\"%s\"></form>",
                          action, papplJobGetID(job), papplClientGetLocString(client, label));
}

// The buttons an administrator has on a job, as PAPPL offers them.
void job_buttons(pappl_client_t* client, pappl_job_t* job) {
    const ipp_jstate_t state = papplJobGetState(job);
    // A job that is already being cancelled is still processing or stopped, but is not offered a
    // second cancel.
    const bool active = state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD ||
                        ((state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED) && !papplJobIsCanceled(job));
    if (active) job_button(client, job, "cancel-job", "Cancel Job");
    // Holding is not offered where the printer takes one active job at a time.
    if (state == IPP_JSTATE_PENDING && papplPrinterGetMaxActiveJobs(papplJobGetPrinter(job)) != 1) {
        job_button(client, job, "hold-job", "Hold Job");
    }
    if (state == IPP_JSTATE_HELD) job_button(client, job, "release-job", "Release Job");
    // In IPP's numbering canceled is 7, aborted 8 and completed 9, so this comparison takes in
    // aborted and completed jobs but not cancelled ones. Reprinting also needs the job's document
    // file, hence the test of its name.
    if (state >= IPP_JSTATE_ABORTED && papplJobGetFilename(job) != nullptr) {
        job_button(client, job, "reprint-job", "Reprint Job");
    }
}

// One row of a jobs table: number, name, owner, pages, state (and the
// job's message where it tells more), buttons.
void write_row(pappl_job_t* job, void* data) {
    const Table& table = *static_cast<const Table*>(data);
    pappl_client_t* client = table.client;
    const char* owner = papplJobGetUsername(job);
    // An empty viewer name matches nobody, so a visitor who is not signed in does not pass for the
    // owner of a job whose owner is empty.
    const bool may_see =
        table.viewer.administrator || (!table.viewer.name.empty() && owner != nullptr && table.viewer.name == owner);
    papplClientHTMLPrintf(client, "              <tr><td>%d</td><td>", papplJobGetID(job));
    escaped(client, may_see ? papplJobGetName(job) : "withheld");
    papplClientHTMLPuts(client, "</td><td>");
    escaped(client, may_see ? owner : "withheld");
    papplClientHTMLPrintf(client, "</td><td>%d</td><td>", papplJobGetImpressionsCompleted(job));
    escaped(client, when_of(client, job).c_str());
    const char* message = papplJobGetMessage(job);
    if (message_tells(papplJobGetState(job)) && message != nullptr && *message != '\0') {
        papplClientHTMLPuts(client, "<br>");
        escaped(client, message);
    }
    papplClientHTMLPuts(client, "</td><td>");
    // The column is written for every viewer and left empty for those who are no administrators,
    // which keeps the rows equally wide.
    if (table.viewer.administrator) job_buttons(client, job);
    papplClientHTMLPuts(client, "</td></tr>\n");
}

// A printer's supplies, each with its level, or "unknown" where the
// printer does not tell (PAPPL draws an unknown level as an empty bar:
// "out of ink").
bool supplies_page(pappl_client_t* client, void* data) {
    auto* printer = static_cast<pappl_printer_t*>(data);
    pappl_supply_t supplies[32];
    const int count = papplPrinterGetSupplies(printer, static_cast<int>(std::size(supplies)), supplies);
    papplClientHTMLPrinterHeader(client, printer, "Supplies", 0, nullptr, nullptr);
    papplClientHTMLPuts(client,
                        "          <table class=\"list\" summary=\"Supplies\">\n"
                        "            <tbody>\n");
    for (int i = 0; i < count; ++i) {
        const pappl_supply_t& supply = supplies[i];
        papplClientHTMLPuts(client, "              <tr><th>");
        escaped(client, supply.description);
        papplClientHTMLPuts(client, "</th><td>");
        // Only a negative level means unknown. A level of 0 is a real reading and is written as
        // "0%".
        if (supply.level < 0) {
            escaped(client, papplClientGetLocString(client, "unknown"));
        } else {
            papplClientHTMLPrintf(client, "%d%%", supply.level);
        }
        papplClientHTMLPuts(client, "</td></tr>\n");
    }
    papplClientHTMLPuts(client,
                        "            </tbody>\n"
                        "          </table>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
}

bool printer_page(pappl_client_t* client, void* data) {
    // Must come before the page is written, since the jobs table inside it asks who the viewer is.
    app::sign_in_web_client(client);
    pappl_system_t* system = papplClientGetSystem(client);
    _papplPrinterWebHome(client, static_cast<pappl_printer_t*>(data));
    if (papplClientGetMethod(client) == HTTP_STATE_POST) app::save_now(system);
    return true;
}

// A page of PAPPL's for a printer or the system, a posted change saved as
// it is made (the printer may be gone after: its delete page).
template <typename Object, void (*Page)(pappl_client_t*, Object*)>
bool saving_page(pappl_client_t* client, void* data) {
    // Fetched before Page runs, because `data` may point to a printer that Page deletes and must
    // not be used after it. Page is a template argument so that each instance is a plain function
    // PAPPL can take as a callback, with `data` left free for the object.
    pappl_system_t* system = papplClientGetSystem(client);
    Page(client, static_cast<Object*>(data));
    if (papplClientGetMethod(client) == HTTP_STATE_POST) app::save_now(system);
    return true;
}

}  // namespace

void app::iterate_jobs(pappl_printer_t* printer, pappl_job_cb_t cb, void* data, int first_index, int limit,
                       decltype(&papplPrinterIterateAllJobs) next) {
    if (next == nullptr) return;
    // PAPPL iterates with its own row writer for the web pages alone.
    if (cb == nullptr || data == nullptr ||
        !of_one_library(reinterpret_cast<void*>(cb), reinterpret_cast<void*>(next))) {
        // Callbacks from outside the library, such as the program's own, keep their own data,
        // which must not be read as a client.
        next(printer, cb, data, first_index, limit);
        return;
    }
    auto* client = static_cast<pappl_client_t*>(data);
    // The viewer is worked out once for the whole table. `table` may live on the stack because
    // `next` calls write_row for each job before it returns.
    Table table{client, web_viewer(client)};
    next(printer, write_row, &table, first_index, limit);
}

void app::add_printer_page(pappl_printer_t* printer) {
    pappl_system_t* system = papplPrinterGetSystem(printer);
    if ((papplSystemGetOptions(system) & PAPPL_SOPTIONS_WEB_INTERFACE) == 0) return;
    char path[256] = "";
    // An empty subpath gives the printer's own page; the calls below reuse the buffer for its
    // subpages.
    papplPrinterGetPath(printer, "", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "text/html", printer_page, printer);
    papplPrinterGetPath(printer, "supplies", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "text/html", supplies_page, printer);
    papplPrinterGetPath(printer, "printing", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "text/html", defaults_page, printer);
    papplPrinterGetPath(printer, "media", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "text/html", media_page, printer);
    // Without the multi-queue option printers are not deleted from the web, so no delete page is
    // added.
    if ((papplSystemGetOptions(system) & PAPPL_SOPTIONS_MULTI_QUEUE) != 0) {
        papplPrinterGetPath(printer, "delete", path, sizeof path);
        papplSystemAddResourceCallback(system, path, "text/html", saving_page<pappl_printer_t, _papplPrinterWebDelete>,
                                       printer);
    }
}

void app::add_system_pages(pappl_system_t* system, bool log_page) {
    const pappl_soptions_t options = papplSystemGetOptions(system);
    if ((options & PAPPL_SOPTIONS_WEB_INTERFACE) == 0) return;
    if ((options & PAPPL_SOPTIONS_WEB_NETWORK) != 0) {
        papplSystemAddResourceCallback(system, "/network", "text/html",
                                       saving_page<pappl_system_t, _papplSystemWebNetwork>, system);
    }
    if ((options & PAPPL_SOPTIONS_WEB_SECURITY) != 0) {
        papplSystemAddResourceCallback(system, "/security", "text/html",
                                       saving_page<pappl_system_t, _papplSystemWebSecurity>, system);
    }
    // The option alone is not enough here: the caller must also say that PAPPL has a log page for
    // this log.
    if ((options & PAPPL_SOPTIONS_WEB_LOG) != 0 && log_page) {
        papplSystemAddResourceCallback(system, "/logs", "text/html", saving_page<pappl_system_t, _papplSystemWebLogs>,
                                       system);
    }
}

void app::refuse_page(pappl_client_t* client, http_status_t status, const std::string& why) {
    // If the response header cannot be sent there is nothing to write a page into.
    if (!papplClientRespond(client, status, nullptr, "text/html", 0, 0)) return;
    papplClientHTMLHeader(client, httpStatus(status), 0);
    papplClientHTMLPuts(client,
                        "    <div class=\"content\">\n"
                        "      <div class=\"row\">\n"
                        "        <div class=\"col-12\">\n"
                        "          <h1 class=\"title\">");
    escaped(client, httpStatus(status));
    papplClientHTMLPuts(client, "</h1>\n          <p>");
    // The reason may hold names, so it is escaped like other text and a "<" in it shows as a
    // character.
    escaped(client, why.c_str());
    papplClientHTMLPuts(client,
                        "</p>\n"
                        "          <p><a class=\"btn\" href=\"/\">");
    escaped(client, papplClientGetLocString(client, "Home"));
    papplClientHTMLPuts(client,
                        "</a></p>\n"
                        "        </div>\n"
                        "      </div>\n"
                        "    </div>\n");
    papplClientHTMLFooter(client);
}
