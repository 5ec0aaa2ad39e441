#include "app/device_reach.hpp"

#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/failure.hpp"

namespace app {

namespace {

// The printers said offline; the one set the process shares, as PAPPL's
// callbacks carry no context of ours.
std::mutex offline_lock;
std::set<int> offline_printers;

// The job whose message says it waits for its device, on this thread.
thread_local int waiting_job = 0;
thread_local int replaced_message_of = 0;  // a job whose message this unit set
thread_local std::string message_set;      // and the message it set last
thread_local int unusable_of = 0;          // a job whose device cannot be used
thread_local std::string unusable_why;

void set_message(pappl_job_t* job, const std::string& message) {
    replaced_message_of = papplJobGetID(job);
    message_set = message;
    papplJobSetMessage(job, "%s", message.c_str());
}

// The thread that sets a printer's reasons for this one, joined before the
// next and as this thread ends.
struct Reporter {
    std::thread thread;
    Reporter() = default;
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;
    ~Reporter() { settle(); }
    void settle() {
        if (thread.joinable()) thread.join();
    }
};
thread_local Reporter reporter;

void say_offline_later(pappl_printer_t* printer) {
    reporter.settle();
    reporter.thread =
        std::thread([printer] { papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE); });
}

}  // namespace

void device_open_tried(pappl_job_t* job, const std::string& failure) {
    if (job == nullptr) return;
    const int id = papplJobGetID(job);
    if (failure.empty()) {
        if (waiting_job != id) return;
        waiting_job = 0;
        papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
        set_message(job, base::text_of(base::Message::job_state_printing));
        return;
    }
    if (waiting_job == id) return;  // said on the first try
    waiting_job = id;
    papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
    set_message(job, base::text_of(base::Message::device_waiting, {failure}));
    pappl_printer_t* printer = papplJobGetPrinter(job);
    {
        const std::lock_guard lock(offline_lock);
        offline_printers.insert(papplPrinterGetID(printer));
    }
    say_offline_later(printer);
}

void say_progress(pappl_job_t* job, const std::string& message) { set_message(job, message); }

void device_reached(pappl_job_t* job) {
    reporter.settle();
    pappl_printer_t* printer = papplJobGetPrinter(job);
    {
        const std::lock_guard lock(offline_lock);
        if (offline_printers.erase(papplPrinterGetID(printer)) == 0) return;
    }
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
}

void device_unusable(pappl_job_t* job, const std::string& why) {
    unusable_of = papplJobGetID(job);
    unusable_why = why;
}

std::string unusable_device(pappl_job_t* job) {
    return job != nullptr && unusable_of != 0 && unusable_of == papplJobGetID(job) ? unusable_why : "";
}

void device_reach_after_job(pappl_job_t* job) {
    reporter.settle();
    const int id = papplJobGetID(job);
    if (unusable_of == id) unusable_of = 0;
    if (waiting_job == id) {
        waiting_job = 0;
        papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
    }
    if (replaced_message_of != id) return;
    replaced_message_of = 0;
    // A refusal's own message stays.
    const char* message = papplJobGetMessage(job);
    if (message == nullptr || message != message_set) return;
    base::Message word;
    switch (papplJobGetState(job)) {
        case IPP_JSTATE_COMPLETED: word = base::Message::job_state_completed; break;
        case IPP_JSTATE_CANCELED: word = base::Message::job_state_canceled; break;
        case IPP_JSTATE_ABORTED: word = base::Message::job_state_aborted; break;
        default: return;  // pending again: the server stops
    }
    papplJobSetMessage(job, "%s", base::text_of(word).c_str());
}

}  // namespace app
