/*
 * Saving takes PAPPL's own text from a file beside the state, adds a seal line and renames the
 * file into place. Loading goes the other way: it checks the seal, mends the jobs that were under
 * way and hands the text to PAPPL through a temporary file. The saves made at once share the path
 * set at start-up and pass the gate of job_gate.hpp, while save_state_file takes its path from its
 * caller and runs one save at a time. set_state_file has to come before the first request, as the
 * path is read without a lock.
 */
#include "app/state_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app/job_gate.hpp"
#include "app/pappl_private.hpp"
#include "base/failure.hpp"

namespace app {

namespace {

// The space at the end parts the seal's name from the length. unsealed_state also searches for the
// name without that space, to catch a seal that was cut short.
constexpr std::string_view kSeal = "#pclraster-state ";

// Each byte is xored in and the sum then multiplied, wrapping modulo 2^64 as unsigned arithmetic
// does. Files on the disk hold this sum, so a change to either constant makes their seals fail.
std::uint64_t checksum(std::string_view text) {
    std::uint64_t sum = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : text) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits where char
        // is signed.
        sum ^= static_cast<unsigned char>(c);
        sum *= 0x100000001b3;
    }
    return sum;
}

// Matches do not overlap, as the search goes on behind each one. `part` must not be empty: it
// would be found at the same place forever.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A file's bytes; none when it cannot be read (or is not there).
std::optional<std::string> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that is there but empty gives an empty string, not none: load_state_file treats it as
    // damaged, and passes over one that cannot be read.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` over the file `path` and flushes them to the disk.
bool write_whole(const std::string& path, std::string_view bytes) {
    // Without O_CREAT the file has to be there already, as PAPPL's save has just made it;
    // truncating it keeps its owner and mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    // A write may take fewer bytes than asked, so the next goes on where it ended. One interrupted
    // by a signal is tried again; one that takes nothing ends the loop as a failure.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // fsync stands first so that it runs even after a failed write, and close below likewise, so
    // that the descriptor is released on each path.
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// The folder of `path`, its renames flushed to the disk.
void flush_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // For example, "/var/lib/x.state" gives "/var/lib", "/x.state" gives "/" and "x.state" gives
    // ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Loads state text through a file of PAPPL's temporary folder.
bool load_text(pappl_system_t* system, std::string_view text) {
    char name[1024];
    const int fd = papplCreateTempFile(name, sizeof name, "state", "txt");
    if (fd < 0) return false;
    // A short write counts as a failure, so that PAPPL is not given half a state; the file is
    // removed either way.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const bool loaded = written && papplSystemLoadState(system, name);
    ::unlink(name);
    return loaded;
}

// One of PAPPL's lines of options: NAME name="value" ...
std::string options_line(std::string_view name, int num_options, cups_option_t* options) {
    std::string line(name);
    for (int i = 0; i < num_options; ++i) {
        line += ' ';
        line += options[i].name;
        line += "=\"";
        for (const char* p = options[i].value; *p != '\0'; ++p) {
            // cupsParseOptions takes these backslashes off again: the value 4" roll is written as
            // "4\" roll".
            if (*p == '\\' || *p == '"') line += '\\';
            line += *p;
        }
        line += '"';
    }
    return line;
}

// A job's document, where it is in the spool folder, removed.
void remove_document(const std::string& file, const std::string& spool_directory) {
    // The slash must follow the folder's name: for the folder /spool/x, /spool/x/1.pwg is removed
    // and /spool/xy/1.pwg is left.
    if (!spool_directory.empty() && file.size() > spool_directory.size() && file.starts_with(spool_directory) &&
        file[spool_directory.size()] == '/') {
        ::unlink(file.c_str());
    }
}

// Gives each interrupted job its reason, once the state is loaded.
void say_why_interrupted(pappl_system_t* system, const std::vector<InterruptedJob>& interrupted) {
    for (const InterruptedJob& j : interrupted) {
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, j.printer_id, nullptr);
        // The state text gives only ids, so the job is looked up among those PAPPL has loaded; one
        // it did not load is passed over.
        pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, j.job_id) : nullptr;
        if (job == nullptr) continue;
        papplJobSetMessage(job, "%s", base::text_of(base::Message::server_stopped_while_printing).c_str());
        papplLogJob(
            job, PAPPL_LOGLEVEL_WARN, "%s",
            base::text_of(base::Message::job_aborted, {base::text_of(base::Message::server_stopped_while_printing)})
                .c_str());
    }
}

}  // namespace

// Works line by line and remembers the id of the last printer's opening line, since a job belongs
// to the section it stands in. Lines that need no change are copied as they are.
std::string with_interrupted_jobs_aborted(std::string_view text, StateRepairs& repairs) {
    std::string out;
    int printer_id = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const bool printer = line.starts_with("<Printer ") && line.ends_with(">");
        if (printer || line.starts_with("Job ")) {
            // For <Printer id="3">, 16 characters long, this takes 6 from the ninth on: id="3". A
            // job's line only loses "Job " at its front.
            const std::string value = printer ? line.substr(9, line.size() - 10) : line.substr(4);
            cups_option_t* options = nullptr;
            const int n = cupsParseOptions(value.c_str(), 0, &options);
            const char* id = cupsGetOption("id", n, options);
            const char* state = cupsGetOption("state", n, options);
            const char* document = cupsGetOption("filename", n, options);
            const int job_state = state != nullptr ? std::atoi(state) : 0;
            // IPP numbers its job states in order: pending 3, held 4, processing 5, then stopped,
            // canceled, aborted and completed. Jobs below 5 still need their documents to print,
            // and a missing state counts as 0.
            if (!printer && document != nullptr && job_state >= IPP_JSTATE_PROCESSING) {
                repairs.ended_documents.emplace_back(document);
            }
            if (printer) {
                printer_id = id != nullptr ? std::atoi(id) : 0;
            } else if (id != nullptr && (job_state == IPP_JSTATE_PROCESSING || job_state == IPP_JSTATE_STOPPED)) {
                repairs.interrupted.push_back({printer_id, std::atoi(id)});
                // Adding an option that is there replaces its value, so the count grows only where
                // "completed" was missing. The array may move as it grows; from here on m and the
                // new pointer belong together.
                int m = cupsAddIntegerOption("state", IPP_JSTATE_ABORTED, n, &options);
                m = cupsAddIntegerOption("completed", static_cast<int>(std::time(nullptr)), m, &options);
                line = options_line("Job", m, options);
                cupsFreeOptions(m, options);
                // Keeps the array from being freed a second time below.
                options = nullptr;
            }
            if (options != nullptr) cupsFreeOptions(n, options);
        }
        out += line;
        if (end != std::string_view::npos) out += '\n';
    }
    return out;
}

// The length is that of the text alone: 120 bytes are followed by "#pclraster-state 120 " and
// sixteen hexadecimal digits. The text has to end in a newline, or the seal would not stand on a
// line of its own.
std::string sealed_state(std::string_view text) {
    char seal[64];
    std::snprintf(seal, sizeof seal, "%zu %016" PRIx64 "\n", text.size(), checksum(text));
    return std::string(text) + std::string(kSeal) + seal;
}

std::optional<std::string> unsealed_state(std::string_view bytes) {
    // An empty file, or one cut within its last line, is refused here, sealed or not.
    if (bytes.empty() || bytes.back() != '\n') return std::nullopt;
    // In "a\nb\n" the last newline is left out of the search, the one at 1 is found and the last
    // line starts at 2. With a single line rfind gives npos, and adding 1 wraps to 0.
    const std::size_t start = bytes.substr(0, bytes.size() - 1).rfind('\n') + 1;  // of the last line
    const std::string_view last = bytes.substr(start);
    if (last.starts_with(kSeal)) {
        const std::string_view text = bytes.substr(0, start);
        char seal[64];
        std::snprintf(seal, sizeof seal, "%zu %016" PRIx64 "\n", text.size(), checksum(text));
        // The whole rest of the line is compared, so a wrong length, a wrong checksum and extra
        // characters are refused alike.
        if (last.substr(kSeal.size()) != seal) return std::nullopt;
        return std::string(text);
    }
    // Before seals: whole where every printer's section is closed.
    if (bytes.find(kSeal.substr(0, kSeal.size() - 1)) != std::string_view::npos) return std::nullopt;
    // Two openings and one closing, for example, mean that the text was cut within the second
    // printer.
    if (count(bytes, "<Printer ") != count(bytes, "</Printer>")) return std::nullopt;
    return std::string(bytes);
}

bool release_held_new_jobs(pappl_printer_t* printer, const char* username,
                           decltype(&papplPrinterReleaseHeldNewJobs) next) {
    // A release that failed marks nothing, so it causes no save.
    if (next == nullptr || !next(printer, username)) return false;
    _papplSystemConfigChanged(papplPrinterGetSystem(printer));
    return true;
}

bool save_state_file(pappl_system_t* system, const std::string& path) {
    // One lock for all threads, as two saves at once would write into the same ".new" file.
    static std::mutex saving;
    const std::lock_guard turn(saving);
    const std::string next = path + ".new", previous = path + ".previous";
    if (!papplSystemSaveState(system, next.c_str())) return false;
    const std::optional<std::string> text = read_bytes(next);
    // An empty text must not replace a good state. The sealed bytes are flushed before the rename
    // below; otherwise a power cut could leave the state's name on a file whose contents never
    // reached the disk.
    if (!text || text->empty() || !write_whole(next, sealed_state(*text))) {
        const std::string why = base::system_reason(errno);
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s",
                 base::text_of(base::Message::state_not_written, {next, why}).c_str());
        ::unlink(next.c_str());
        return false;
    }
    // The state before is kept as a second name of its file, so that the
    // state file is there at every moment: the rename replaces it at once.
    // The second name is made beside and renamed into place, so that a
    // state before is there at every moment too.
    const std::string previous_next = previous + ".new";
    ::unlink(previous_next.c_str());
    // link does not replace a name that is there, so a leftover of an earlier save has to be
    // removed before it.
    const bool kept =
        ::link(path.c_str(), previous_next.c_str()) == 0 && ::rename(previous_next.c_str(), previous.c_str()) == 0;
    if (!kept && errno != ENOENT) {  // no state before this one is no fault
        const std::string why = base::system_reason(errno);
        papplLog(system, PAPPL_LOGLEVEL_WARN, "%s",
                 base::text_of(base::Message::state_previous_not_kept, {previous, why}).c_str());
        ::unlink(previous_next.c_str());
    }
    // Failing to keep the state before is only warned of, and the new state still goes into place.
    // The old file, where it was kept, lives on under its second name.
    const bool renamed = ::rename(next.c_str(), path.c_str()) == 0;
    if (!renamed) {
        const std::string why = base::system_reason(errno);
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s",
                 base::text_of(base::Message::state_not_replaced, {path, why}).c_str());
    }
    // Done even when the last rename failed, as the one for the previous state may have succeeded.
    flush_folder(path);
    return renamed;
}

namespace {

// The state file: set once, as the server starts, before any client comes.
std::string& state_file() {
    static std::string path;
    return path;
}

// The operations that change what the state file keeps.
constexpr ipp_op_t kChanges[] = {IPP_OP_PAUSE_PRINTER,
                                 IPP_OP_RESUME_PRINTER,
                                 IPP_OP_SET_PRINTER_ATTRIBUTES,
                                 IPP_OP_ENABLE_PRINTER,
                                 IPP_OP_DISABLE_PRINTER,
                                 IPP_OP_PAUSE_PRINTER_AFTER_CURRENT_JOB,
                                 IPP_OP_HOLD_NEW_JOBS,
                                 IPP_OP_RELEASE_HELD_NEW_JOBS,
                                 IPP_OP_RESTART_PRINTER,
                                 IPP_OP_SHUTDOWN_PRINTER,
                                 IPP_OP_STARTUP_PRINTER,
                                 IPP_OP_CREATE_PRINTER,
                                 IPP_OP_DELETE_PRINTER,
                                 IPP_OP_SET_SYSTEM_ATTRIBUTES,
                                 IPP_OP_PAUSE_ALL_PRINTERS,
                                 IPP_OP_PAUSE_ALL_PRINTERS_AFTER_CURRENT_JOB,
                                 IPP_OP_RESUME_ALL_PRINTERS,
                                 IPP_OP_ENABLE_ALL_PRINTERS,
                                 IPP_OP_DISABLE_ALL_PRINTERS,
                                 IPP_OP_CUPS_ADD_MODIFY_PRINTER,
                                 IPP_OP_CUPS_DELETE_PRINTER,
                                 IPP_OP_CUPS_SET_DEFAULT};

}  // namespace

void set_state_file(const std::string& path) { state_file() = path; }

void save_now(pappl_system_t* system) {
    const std::string& path = state_file();
    if (path.empty()) return;
    // Another save (the main loop's, which may wait on the disk) takes its
    // turn first; a document being copied leaves the save to the tick.
    for (;;) {
        // Tells that the gate let the save run, not that it succeeded: a save that ran and failed
        // is not tried again here.
        bool saved = false;
        unless_copying([&] {
            saved = true;
            return save_state_file(system, path);
        });
        if (saved || documents_being_copied()) return;
        ::usleep(10000);
    }
}

void saved_at_once(pappl_system_t* system, const std::function<void()>& change) {
    // Calling an empty function would throw std::bad_function_call.
    if (!change) return;
    change();
    save_now(system);
}

void save_after_request(pappl_client_t* client) {
    const ipp_op_t op = papplClientGetOperation(client);
    if (std::find(std::begin(kChanges), std::end(kChanges), op) == std::end(kChanges)) return;
    ipp_t* response = papplClientGetResponse(client);
    // IPP's success codes end with this one (7), and refusals and errors lie above it. The status
    // is read from the response, so the request must have been processed before this is called.
    if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) return;
    save_now(papplClientGetSystem(client));
}

void load_state_file(pappl_system_t* system, const std::string& path, const std::string& spool_directory) {
    const std::string previous = path + ".previous";
    bool damaged = false;
    for (const std::string& file : {path, previous}) {
        const std::optional<std::string> bytes = read_bytes(file);
        if (!bytes) continue;
        const std::optional<std::string> text = unsealed_state(*bytes);
        if (!text) {
            papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s", base::text_of(base::Message::state_damaged, {file}).c_str());
            damaged = true;
            continue;
        }
        // Made anew for each file, so that a state PAPPL did not take leads to no job's message
        // and no document's removal.
        StateRepairs repairs;
        if (!load_text(system, with_interrupted_jobs_aborted(*text, repairs))) continue;
        if (file == previous) {
            papplLog(system, PAPPL_LOGLEVEL_WARN, "%s",
                     base::text_of(base::Message::state_previous_loaded, {file}).c_str());
        }
        say_why_interrupted(system, repairs.interrupted);
        for (const std::string& document : repairs.ended_documents) remove_document(document, spool_directory);
        return;
    }
    // Not said when neither file could be read, as for a new server.
    if (damaged) papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s", base::text_of(base::Message::state_none_whole).c_str());
}

}  // namespace app
