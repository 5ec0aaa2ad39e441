// The server's state file, written whole or not at all: PAPPL's text
// sealed with its length and checksum in a last line, written to a file of
// its own, flushed to the disk and renamed over the state, the state before
// kept beside it (FILE.previous). A state that is damaged (cut short, empty,
// changed) is not loaded: the previous one is, and the log says so.
#pragma once

#include <pappl/pappl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// PAPPL's state text with its seal.
std::string sealed_state(std::string_view text);

// The state text of a file's bytes: its sealed text when the seal holds;
// a file without a seal (from a version before seals) whole, ending in a
// line and with each printer's section closed; else none.
std::optional<std::string> unsealed_state(std::string_view bytes);

// papplPrinterReleaseHeldNewJobs, taken over: the release marked as a
// change to save, as the hold is (PAPPL, 1.3.1 to 1.4.11, marks only the
// hold, so that a server started again holds new jobs again).
bool release_held_new_jobs(pappl_printer_t* printer, const char* username,
                           decltype(&papplPrinterReleaseHeldNewJobs) next);

// PAPPL's save callback for the state file `path`. Saves from several
// threads take turns.
bool save_state_file(pappl_system_t* system, const std::string& path);

// A change is saved as it is made, before its client is answered: PAPPL
// saves a change only when its main loop next wakes (up to a second later
// here, on the server's tick), and a server that ends in between (a crash,
// a kill) would lose it. The state file is set once, as the server starts;
// a server without one saves nothing.
void set_state_file(const std::string& path);
// Saves the system's state now, after a save under way (unless a document
// is being copied, when the tick saves it, job_gate.hpp).
void save_now(pappl_system_t* system);
// A change of a configuration page's made by `change`, then saved (before
// PAPPL answers the page).
void saved_at_once(pappl_system_t* system, const std::function<void()>& change);
// After an IPP request of `client`'s that changed the system or a printer
// (Set-Printer-Attributes, Pause-Printer, Create-Printer, ...) and
// succeeded: saved now.
void save_after_request(pappl_client_t* client);

// A job the state says was printing when the server stopped.
struct InterruptedJob {
    int printer_id;
    int job_id;
};

// What a state loaded after a crash needs mended.
struct StateRepairs {
    std::vector<InterruptedJob> interrupted;
    std::vector<std::string> ended_documents;  // of jobs that ended, and of the interrupted
};

// The state text with each job that was printing aborted (the server
// stopped under it); what else to mend in `repairs`.
std::string with_interrupted_jobs_aborted(std::string_view text, StateRepairs& repairs);

// Loads the state file `path`, or its previous one when it is damaged;
// nothing (a new server) when neither is there or whole. A job that was
// printing when the server stopped is aborted, saying so, and its document
// in the spool folder removed.
void load_state_file(pappl_system_t* system, const std::string& path, const std::string& spool_directory);

}  // namespace app
