#include "app/job_gate.hpp"

#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include "app/device_reach.hpp"
#include "app/takeovers.hpp"
#include "base/failure.hpp"

namespace app {

namespace {

// A printer's turn: its gate, and the job of the turn whose every byte the
// device took (0 for none), with the lock that orders that mark against a
// cancel.
struct PrinterTurn {
    std::recursive_mutex gate;
    std::mutex sent_lock;
    int sent_whole = 0;
};

PrinterTurn& turn_of(int printer_id) {
    // The one table the whole process shares: PAPPL's entry points carry
    // no context of ours.
    static std::mutex table_lock;
    static std::map<int, std::unique_ptr<PrinterTurn>> turns;
    const std::lock_guard lock(table_lock);
    std::unique_ptr<PrinterTurn>& turn = turns[printer_id];
    if (!turn) turn = std::make_unique<PrinterTurn>();
    return *turn;
}

// The job each thread prints (a job's own thread, or a client's streaming a
// raster), and its printer.
thread_local pappl_job_t* printing_job = nullptr;
thread_local int printing = 0;
thread_local int printing_on = 0;

// This thread prints job `job` for as long as it lives.
class InTurn {
public:
    InTurn(pappl_job_t* job, int id, int printer_id)
        : outer_job_(printing_job), outer_(printing), outer_on_(printing_on) {
        printing_job = job;
        printing = id;
        printing_on = printer_id;
    }
    InTurn(const InTurn&) = delete;
    InTurn& operator=(const InTurn&) = delete;
    ~InTurn() {
        if (outer_ != printing) {
            PrinterTurn& turn = turn_of(printing_on);
            const std::lock_guard lock(turn.sent_lock);
            turn.sent_whole = 0;
        }
        printing_job = outer_job_;
        printing = outer_;
        printing_on = outer_on_;
    }

private:
    pappl_job_t* outer_job_;
    int outer_;
    int outer_on_;
};

}  // namespace

std::recursive_mutex& printer_gate(int printer_id) { return turn_of(printer_id).gate; }

int job_in_turn() { return printing; }

pappl_job_t* job_printing() { return printing_job; }

void job_sent_whole() {
    if (printing == 0) return;
    PrinterTurn& turn = turn_of(printing_on);
    const std::lock_guard lock(turn.sent_lock);
    turn.sent_whole = printing;
}

void process_in_turn(pappl_job_t* job, const std::function<void()>& process, const std::function<void()>& left_alone) {
    // Read while the job is certainly there: it is the reason this runs.
    const int job_id = papplJobGetID(job);
    pappl_printer_t* printer = papplJobGetPrinter(job);
    pappl_system_t* system = papplPrinterGetSystem(printer);
    const int printer_id = papplPrinterGetID(printer);
    const std::lock_guard turn(printer_gate(printer_id));
    pappl_printer_t* still = papplSystemFindPrinter(system, nullptr, printer_id, nullptr);
    pappl_job_t* waiting = still != nullptr ? papplPrinterFindJob(still, job_id) : nullptr;
    if (waiting == job && papplJobGetState(job) == IPP_JSTATE_PENDING) {
        const InTurn in_turn(job, job_id, printer_id);
        process();
        device_reach_after_job(job);
    } else if (left_alone) {
        left_alone();
    }
}

}  // namespace app

namespace {

bool is_streamed_raster(pappl_job_t* job) {
    const char* format = papplJobGetFormat(job);
    return format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

using Process = void* (*)(pappl_job_t*);
using ProcessRaster = void (*)(pappl_job_t*, pappl_client_t*);
using CopyDocument = void (*)(pappl_client_t*, pappl_job_t*);

// PAPPL's own entry points, behind the program's: found once.
struct PapplEntryPoints {
    Process process = nullptr;
    ProcessRaster process_raster = nullptr;
    CopyDocument copy_document = nullptr;
};

const char* const kEntryPoints[] = {"_papplJobProcess", "_papplJobProcessRaster", "_papplJobCopyDocumentData"};

const PapplEntryPoints& pappl_entry_points() {
    static const PapplEntryPoints found{app::library_function<Process>(kEntryPoints[0]),
                                        app::library_function<ProcessRaster>(kEntryPoints[1]),
                                        app::library_function<CopyDocument>(kEntryPoints[2])};
    return found;
}

// The rest of a client's document, read and dropped.
void drop_document(pappl_client_t* client) {
    char buffer[8192];
    while (httpRead2(papplClientGetHTTP(client), buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

std::string app::job_gate_missing() {
    const std::string why =
        takeovers_missing({"_papplJobProcess", "_papplJobProcessRaster", "_papplJobCopyDocumentData"});
    if (!why.empty()) return why + ": this PAPPL cannot hold each printer to one job at a time";
    const std::string cancel = takeovers_missing({"papplJobCancel"});
    return cancel.empty() ? cancel : cancel + ": this PAPPL would call a job printed whole canceled";
}

namespace {

using Cancel = void (*)(pappl_job_t*);

Cancel library_cancel() {
    static const Cancel found = app::library_function<Cancel>("papplJobCancel");
    return found;
}

}  // namespace

// PAPPL's entry points, taken over (the program's definitions come before
// the library's). Their names are PAPPL's.
extern "C" {

// A job's own thread, started for a job waiting to print. A raster that a
// client streams is printed by the client's thread, never by this one.
void* _papplJobProcess(pappl_job_t* job) {  // NOLINT(bugprone-reserved-identifier)
    const Process next = pappl_entry_points().process;
    if (next == nullptr || (papplJobGetFilename(job) == nullptr && is_streamed_raster(job))) return nullptr;
    app::process_in_turn(job, [&] { next(job); });
    return nullptr;
}

// A client streaming a raster: it waits for its turn; a job cancelled while
// it waited has the rest of its raster read and dropped.
void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client) {  // NOLINT(bugprone-reserved-identifier)
    const ProcessRaster next = pappl_entry_points().process_raster;
    if (next == nullptr) return;
    app::process_in_turn(
        job, [&] { next(job, client); }, [&] { drop_document(client); });
}

// A client's document arriving. A streamed raster waits for its printer's
// turn here, before PAPPL looks: PAPPL 1.3.1 answers one that comes while
// the printer prints "busy" and aborts it, locking printer, job and then
// system, against its main loop, which locks system and then printer to
// save its state: the two can hold each other for ever. Its turn held, the
// printer prints nothing else (every job prints in its turn), and PAPPL
// prints the raster at once (the turn is taken again, by the same thread).
// A job cancelled while it waited has its raster read and dropped.
void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job) {  // NOLINT(bugprone-reserved-identifier)
    const CopyDocument next = pappl_entry_points().copy_document;
    if (next == nullptr) return;
    if (!is_streamed_raster(job)) {
        next(client, job);
        return;
    }
    const std::lock_guard turn(app::printer_gate(papplPrinterGetID(papplJobGetPrinter(job))));
    if (papplJobGetState(job) != IPP_JSTATE_HELD) {
        drop_document(client);
        papplClientRespondIPP(client, IPP_STATUS_ERROR_NOT_POSSIBLE, "The job was canceled while it waited.");
        return;
    }
    next(client, job);
}

// A cancel that comes once the device has taken every byte of the job is too
// late: the printer prints the job whole. PAPPL 1.3.1 would call such a job
// canceled with every page printed.
void papplJobCancel(pappl_job_t* job) {
    const Cancel next = library_cancel();
    if (next == nullptr || job == nullptr) return;
    app::PrinterTurn& turn = app::turn_of(papplPrinterGetID(papplJobGetPrinter(job)));
    const std::lock_guard lock(turn.sent_lock);
    if (turn.sent_whole != 0 && turn.sent_whole == papplJobGetID(job)) {
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s", base::text_of(base::Message::cancel_too_late).c_str());
        return;
    }
    next(job);
}

}  // extern "C"
