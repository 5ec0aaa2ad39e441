#include "app/job_gate.hpp"

#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>
#include <memory>

#include "app/client_rasters.hpp"
#include "app/device_reach.hpp"
#include "app/documents.hpp"
#include "base/failure.hpp"

namespace app {

namespace {

std::recursive_mutex& gate_of(int printer_id) {
    // The one table the whole process shares: PAPPL's entry points carry
    // no context of ours.
    static std::mutex table_lock;
    static std::map<int, std::unique_ptr<std::recursive_mutex>> gates;
    const std::lock_guard lock(table_lock);
    std::unique_ptr<std::recursive_mutex>& gate = gates[printer_id];
    if (!gate) gate = std::make_unique<std::recursive_mutex>();
    return *gate;
}

// The job each thread prints (a job's own thread, or a client's streaming a
// raster).
thread_local pappl_job_t* printing_job = nullptr;
thread_local int printing = 0;

// This thread prints job `job` for as long as it lives.
class InTurn {
public:
    InTurn(pappl_job_t* job, int id) : outer_job_(printing_job), outer_(printing) {
        printing_job = job;
        printing = id;
    }
    InTurn(const InTurn&) = delete;
    InTurn& operator=(const InTurn&) = delete;
    ~InTurn() {
        printing_job = outer_job_;
        printing = outer_;
    }

private:
    pappl_job_t* outer_job_;
    int outer_;
};

bool is_streamed_raster(pappl_job_t* job) {
    const char* format = papplJobGetFormat(job);
    return format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

// Held shared while documents are copied into the spool.
std::shared_mutex& copies() {
    static std::shared_mutex lock;
    return lock;
}

// The jobs whose documents a client cut short: the one set the process
// shares, as PAPPL's entry points carry no context of ours.
struct CutDocuments {
    std::mutex lock;
    std::condition_variable copied;
    std::set<int> copying;  // jobs whose documents are coming
    std::set<int> jobs;     // cut short
};
CutDocuments& cut_documents() {
    static CutDocuments cut;
    return cut;
}

// The spool folder: set once, as the server starts, before any client
// comes.
std::string& spool_folder() {
    static std::string folder;
    return folder;
}

// A job aborted by PAPPL's copy of its document says why, where PAPPL says
// only "Job aborted." (and answers its client "Unable to write print file:
// Success"): most often, that its spool is full.
void say_why_copy_failed(pappl_client_t* client, pappl_job_t* job) {
    if (papplJobGetState(job) != IPP_JSTATE_ABORTED) return;
    const char* message = papplJobGetMessage(job);
    if (message != nullptr && *message != '\0') return;
    const std::string& spool = spool_folder();
    struct statvfs room {};
    const bool full = ::statvfs(spool.c_str(), &room) == 0 && room.f_bavail * room.f_frsize < (1 << 20);
    const std::string why =
        base::text_of(full ? base::Message::spool_full : base::Message::document_not_kept, {spool});
    papplJobSetMessage(job, "%s", why.c_str());
    ipp_t* response = papplClientGetResponse(client);
    if (ipp_attribute_t* said = response != nullptr ? ippFindAttribute(response, "status-message", IPP_TAG_TEXT)
                                                    : nullptr) {
        ippSetString(response, &said, 0, why.c_str());
    }
}

// The rest of a client's document, read and dropped.
void drop_document(pappl_client_t* client) {
    char buffer[8192];
    while (httpRead2(papplClientGetHTTP(client), buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

std::recursive_mutex& printer_gate(int printer_id) { return gate_of(printer_id); }

int job_in_turn() { return printing; }

pappl_job_t* job_printing() { return printing_job; }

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
        const InTurn in_turn(job, job_id);
        process();
        device_reach_after_job(job);
    } else if (left_alone) {
        left_alone();
    }
}

void* process_job(pappl_job_t* job, JobProcess next) {
    // PAPPL (1.3.1 to 1.4.11) prints every raster a client sends as it
    // streams in, on the client's thread, and keeps none in a file.
    if (next == nullptr || is_streamed_raster(job)) return nullptr;
    process_in_turn(job, [&] {
        say_why_it_cannot_print(job);
        next(job);
    });
    return nullptr;
}

namespace {

// PAPPL aborts a streamed raster it cannot read at all without a word.
void say_why_raster_failed(pappl_job_t* job) {
    if (papplJobGetState(job) != IPP_JSTATE_ABORTED) return;
    const char* message = papplJobGetMessage(job);
    const std::string why = client_raster_refusal();
    if ((message == nullptr || *message == '\0') && !why.empty()) papplJobSetMessage(job, "%s", why.c_str());
}

}  // namespace

void process_raster(pappl_job_t* job, pappl_client_t* client, RasterProcess next) {
    if (next == nullptr) return;
    process_in_turn(
        job,
        [&] {
            next(job, client);
            say_why_raster_failed(job);
        },
        [&] { drop_document(client); });
}

void copy_document(pappl_client_t* client, pappl_job_t* job, DocumentCopy next) {
    if (next == nullptr) return;
    if (!is_streamed_raster(job)) {
        // PAPPL takes a document whose client went before its announced
        // length came as whole, and may start printing it at once: the
        // job's processing waits for the copy's end, and a cut document is
        // marked, to be refused as it starts.
        const int id = papplJobGetID(job);
        CutDocuments& cut = cut_documents();
        {
            const std::lock_guard lock(cut.lock);
            cut.copying.insert(id);
        }
        {
            const std::shared_lock copying(copies());
            next(client, job);
        }
        say_why_copy_failed(client, job);
        {
            const std::lock_guard lock(cut.lock);
            cut.copying.erase(id);
            if (httpGetRemaining(papplClientGetHTTP(client)) > 0) cut.jobs.insert(id);
        }
        cut.copied.notify_all();
        return;
    }
    const std::lock_guard turn(printer_gate(papplPrinterGetID(papplJobGetPrinter(job))));
    if (papplJobGetState(job) != IPP_JSTATE_HELD) {
        drop_document(client);
        papplClientRespondIPP(client, IPP_STATUS_ERROR_NOT_POSSIBLE, "%s",
                              base::text_of(base::Message::raster_cancelled_waiting).c_str());
        return;
    }
    next(client, job);
}

void set_spool_folder(const std::string& folder) { spool_folder() = folder; }

bool document_cut(pappl_job_t* job) {
    CutDocuments& cut = cut_documents();
    const int id = papplJobGetID(job);
    std::unique_lock lock(cut.lock);
    cut.copied.wait(lock, [&] { return cut.copying.count(id) == 0; });
    return cut.jobs.erase(id) != 0;
}

void remove_spool_files_of(int printer_id) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "p%05dj", printer_id);
    DIR* folder = ::opendir(spool_folder().c_str());
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

bool documents_being_copied() {
    CutDocuments& cut = cut_documents();
    const std::lock_guard lock(cut.lock);
    return !cut.copying.empty();
}

bool unless_copying(const std::function<bool()>& save) {
    const std::unique_lock no_copies(copies(), std::try_to_lock);
    return no_copies.owns_lock() && save();
}

}  // namespace app
