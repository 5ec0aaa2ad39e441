// Process entry of pclraster: one conversion from the command line. SIGTERM,
// SIGINT and SIGHUP stop the job: the page in progress is ended and the job
// closed, then the process ends as the signal would have ended it.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/stop.hpp"
#include "cli/convert.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    cli::ConsoleEvents events(stderr);
    base::StopToken stop;
    const base::StopOnSignals stop_on_signals(stop, {SIGTERM, SIGINT, SIGHUP});
    const int status = base::run_reporting_failures([&] { cli::run(args, events, stop); }, events);
    if (stop.requested()) stop_on_signals.end_as_signalled();
    return status;
}
