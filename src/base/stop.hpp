// A request to stop the job, as a signal handler makes it (a CUPS filter is
// sent SIGTERM when its job is cancelled): the work in progress checks for
// it and ends, so that the job written so far is closed properly.
#pragma once

namespace base {

// Async-signal-safe: only sets a flag.
void request_stop();
bool stop_requested();
// Refuses with "the job was cancelled" once a stop has been requested.
void check_stop();

}  // namespace base
