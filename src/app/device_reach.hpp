// Whether a job's printer can be reached, shown on the job and the printer.
// PAPPL 1.3.1 keeps trying to open a device it cannot open, every 5
// seconds, and meanwhile shows the printer stopped and the job printing.
// Here the job says why it waits (its message, and printer-stopped among
// its reasons) and the printer is offline; once the device opens, the job
// is printing again and the printer online, and the job ends with PAPPL's
// own words for its state.
//
// Checked with PAPPL 1.3.1 (Debian 12), which opens the device holding the
// printer's lock: the printer's reasons are set from a thread of their own,
// once PAPPL lets the lock go.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// After each try to open the device of the job this thread prints
// (file_devices.cpp), with PAPPL holding the printer's lock: `failure` says
// why it did not open, empty when it did.
void device_open_tried(pappl_job_t* job, const std::string& failure);

// As the job starts printing, its device open, no lock held: the printer
// is online again.
void device_reached(pappl_job_t* job);

// The job this thread prints says where it is ("Printing page 3 of 17."),
// until it ends with PAPPL's words for its state.
void say_progress(pappl_job_t* job, const std::string& message);

// After the job's turn (job_gate.cpp): a job whose message was replaced
// ends with PAPPL's words for its state.
void device_reach_after_job(pappl_job_t* job);

// The device of the job this thread prints cannot be used, for a reason
// that waiting does not mend (file_devices.cpp): its callbacks refuse the
// job with it (app_job.cpp).
void device_unusable(pappl_job_t* job, const std::string& why);
// Why the job's device cannot be used; empty when it can.
std::string unusable_device(pappl_job_t* job);

}  // namespace app
