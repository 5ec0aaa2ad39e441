// The parts of the web pages the application writes itself. PAPPL (1.3.1
// to 1.4.11) writes a printer's jobs tables (its page, its jobs page and
// its cancel-all page) with a row writer of its own, which puts each job's
// name into the page unescaped (a job named with markup writes markup into
// an administrator's page), shows every user's job names and owners to
// anyone, and shows an aborted job without its reason. The program takes
// over the two iterations those tables use, papplPrinterIterateAllJobs and
// papplPrinterIterateActiveJobs: where the row writer is PAPPL's, the rows
// are written here, the reasons in words (job-state-message), names and
// owners only to their owner and the administrators, the buttons only to
// those whose forms are taken. A page refused to a client is a page in the
// site's style that says who may and how to sign in.
//
// PAPPL's private _papplPrinterWebHome writes the printer's page.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// papplPrinterIterateAllJobs or papplPrinterIterateActiveJobs (`next`),
// taken over: a web page's jobs table when `cb` is PAPPL's own (its data
// the client), else the library's iteration.
void iterate_jobs(pappl_printer_t* printer, pappl_job_cb_t cb, void* data, int first_index, int limit,
                  decltype(&papplPrinterIterateAllJobs) next);

// Adds the printer's own page, its Printing Defaults (defaults_page.hpp)
// and its supplies' page in place of PAPPL's,
// as the printer is made (before PAPPL adds its own, so that the server
// finds these): its own page PAPPL's, with its client signed in first
// (sign_in_web_client), which PAPPL's page never does, so that its jobs
// table shows what the client may see; its supplies' page with a level the
// printer does not tell said to be unknown, where PAPPL draws it empty.
// Its delete page is PAPPL's, the printer's removal saved as it is made
// (state_file.hpp; a configuration page's change is saved by the takeover
// of its finishing, takeovers.def).
void add_printer_page(pappl_printer_t* printer);

// PAPPL's system pages that change what the state keeps (network,
// security, and the log's when `log_page`: PAPPL has one for a log in a
// file), a change saved as the page is done; added as the system is made,
// before PAPPL adds its own.
void add_system_pages(pappl_system_t* system, bool log_page);

// Answers `client` with `status` and a page in the site's style that says
// `why`.
void refuse_page(pappl_client_t* client, http_status_t status, const std::string& why);

}  // namespace app
