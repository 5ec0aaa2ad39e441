// One job at a time on each printer. PAPPL starts the next job of a
// printer from several threads without holding its lock between the check
// and the start, so that two jobs (or the same job twice) can be processed
// at once: they share the printer's device, and the first to finish closes
// it under the other, which then writes to freed memory and brings the
// server down. The gate stands in PAPPL's two job-processing entry points
// (a job's own thread, and the client thread that streams a PWG or Apple
// raster; takeovers.def), so that each runs with the printer's gate held,
// from the device's opening to its closing, and a job that is no longer
// waiting to print when its turn comes (printed by another thread,
// cancelled, held) is left alone.
#pragma once

#include <pappl/pappl.h>

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace app {

// The gate of printer `printer_id`, the same for as long as the program
// runs.
// Taken again by the thread that holds it (a raster held to its turn and
// then printed).
std::recursive_mutex& printer_gate(int printer_id);

// The number of the job this thread is printing in its turn; 0 for none.
int job_in_turn();
// The job itself; null for none.
pappl_job_t* job_printing();

// Runs `process` for a job with its printer's gate held, when the job (found
// again by its number, as it may have gone while it waited) is still
// waiting to print; else runs `left_alone` (may be empty) on nothing.
void process_in_turn(pappl_job_t* job, const std::function<void()>& process,
                     const std::function<void()>& left_alone = {});

// PAPPL's entry points, in their turn (takeovers.def): a job's own thread
// (a raster that a client streams is printed by the client's thread, never
// by this one); a client streaming a raster, which waits for its turn (a
// job cancelled while it waited has the rest of its raster read and
// dropped); a client's document arriving, where a streamed raster waits for
// its printer's turn before PAPPL looks: PAPPL answers one that comes while
// the printer prints "busy" and aborts it, locking printer, job and then
// system, against its main loop, which locks system and then printer to
// save its state, so that the two can hold each other for ever. Its turn
// held, the printer prints nothing else, and PAPPL prints the raster at
// once (the turn is taken again, by the same thread).
using JobProcess = void* (*)(pappl_job_t*);
using RasterProcess = void (*)(pappl_job_t*, pappl_client_t*);
using DocumentCopy = void (*)(pappl_client_t*, pappl_job_t*);
void* process_job(pappl_job_t* job, JobProcess next);
void process_raster(pappl_job_t* job, pappl_client_t* client, RasterProcess next);
void copy_document(pappl_client_t* client, pappl_job_t* job, DocumentCopy next);

// Runs `save` (of the server's state) unless a document is being copied
// into the spool, and says whether it ran. PAPPL's copy of a document that
// does not fit the spool aborts its job locking printer, job and then
// system, against a save, which locks system and then printers: the two
// could wait for each other for ever, so a save waits for its next chance.
bool unless_copying(const std::function<bool()>& save);

// Whether a document is being copied into the spool (unless_copying then
// does not save).
bool documents_being_copied();

// Whether the job's document was cut short by its client (it came in less
// than its announced length), said once.
bool document_cut(pappl_job_t* job);

// The spool folder, for what a job whose document was not kept says; set
// once, as the server starts.
void set_spool_folder(const std::string& folder);

// Removes what PAPPL leaves in the spool of a deleted printer's jobs (its
// files of their attributes, named p<printer>j<job>).
void remove_spool_files_of(int printer_id);

}  // namespace app
