// One job at a time on each printer. PAPPL 1.3.1 starts the next job of a
// printer from several threads without holding its lock between the check
// and the start, so that two jobs (or the same job twice) can be processed
// at once: they share the printer's device, and the first to finish closes
// it under the other, which then writes to freed memory and brings the
// server down. The gate takes the place of PAPPL's two job-processing entry
// points (a job's own thread, and the client thread that streams a PWG or
// Apple raster), so that each runs with the printer's gate held, from the
// device's opening to its closing, and a job that is no longer waiting to
// print when its turn comes (printed by another thread, cancelled, held) is
// left alone. A cancel that comes once a job's every byte is at the device
// is too late: PAPPL 1.3.1 would end the printed job canceled.
#pragma once

#include <pappl/pappl.h>

#include <functional>
#include <mutex>
#include <string>

namespace app {

// A streamed raster that comes while its printer prints waits for its turn
// too, where PAPPL would answer it busy (see job_gate.cpp).
//
// Checked with PAPPL 1.3.1 (Debian 12), whose three entry points the gate
// takes over by their names, with papplJobCancel; CMake refuses other
// versions unless told.
//
// Empty when the gate stands between PAPPL and its job processing (PAPPL's
// entry points found behind the program's own, which PAPPL calls); else
// why not: a server must not start without it.
std::string job_gate_missing();

// The gate of printer `printer_id`, the same for as long as the program
// runs.
// Taken again by the thread that holds it (a raster held to its turn and
// then printed).
std::recursive_mutex& printer_gate(int printer_id);

// The number of the job this thread is printing in its turn; 0 for none.
int job_in_turn();
// The job itself; null for none.
pappl_job_t* job_printing();

// Says that the device took every byte of the job this thread prints in
// its turn: a cancel that comes after it, until the turn ends, is too late
// (the job is printed whole, and ends completed).
void job_sent_whole();

// Runs `process` for a job with its printer's gate held, when the job (found
// again by its number, as it may have gone while it waited) is still
// waiting to print; else runs `left_alone` (may be empty) on nothing.
void process_in_turn(pappl_job_t* job, const std::function<void()>& process,
                     const std::function<void()>& left_alone = {});

}  // namespace app
