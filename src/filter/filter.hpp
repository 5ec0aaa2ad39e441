// The CUPS raster filter: the arguments CUPS gives every filter (job-id user
// title copies options [file]), a CUPS raster stream in, the job out. Each
// raster page's header becomes one page request through the same page path
// as pclraster: for a PCL 5c printer one wrapper (Universal Exit Language,
// PJL, reset) around pages that each select their paper, start where the
// page header's imaging bounding box says and end in a form feed; for a
// PaintJet XL each page the PaintJet XL job and a form feed. Pages stream
// through one at a time; a page goes out whole or not at all, and a
// cancelled job (SIGTERM) is closed. What the filter says goes to CUPS in
// its filters' text protocol ("INFO:", "PAGE:", "WARNING:", "ERROR:").
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/events.hpp"
#include "base/output.hpp"
#include "base/stop.hpp"

namespace filter {

extern const std::string_view kUsageText;

// The job's events as CUPS reads them from a filter's standard error:
// "INFO: Printing page N" (the job's state message), the page's progress
// every 128 lines as CUPS's job-media-progress (the part of the page
// printed, in per cent: the stream does not say how many pages come, so
// the job's own share is not known here), "PAGE: N COPIES" for
// accounting, "WARNING: ..." and "ERROR: ...".
class CupsEvents : public base::JobEvents {
public:
    explicit CupsEvents(std::FILE* log) : log_(log) {}
    void page_started(int page) override;
    void page_progress(int page, int percent) override;
    void page_done(int page, int copies) override;
    void warning(const std::string& text) override;
    void refusal(const std::string& message) override;
    void usage(const std::string& usage_text) override;
    // A cancelled job is no error of the printer's: "INFO: ...".
    void stopped(const std::string& message) override;

private:
    std::FILE* log_;
};

struct Arguments {
    int copies = 1;
    std::string options;              // name=value pairs, as CUPS writes them
    std::optional<std::string> file;  // else standard input
    // From standard input, the copies are already made by the filters
    // before this one, unless the queue leaves them to the printer.
    bool copies_made_before = true;
    // Copies are collated when the job does not say (the queue's Collate
    // default).
    bool collated_by_default = false;
};

// Whether the PPD at `path` (CUPS gives the queue's in PPD) leaves the
// copies to the printer ("*cupsManualCopies: False"); false without one.
bool copies_left_to_the_printer(const char* path);

// Whether the PPD at `path` collates copies unless a job says not
// ("*DefaultCollate: True", as this driver's PPDs have it, as IPP has
// copies); false without one.
bool collated_by_default(const char* path);

// Refuses any other number of arguments than five or six with the usage
// text, and copies that are not a whole number from 1 to 9999.
Arguments parse_arguments(std::span<const std::string> args);

// Converts the raster stream on descriptor `fd` into the job on `job`,
// telling `events`, stopping when `stop` asks; a stream that ends inside a
// page is cut unless a stop comes within `stop_grace`. Copies are made here
// when the stream comes from a file, or from standard input where the queue
// leaves them to the printer: collated when the options ask. A stream of
// no pages (a page selection that kept none) is a warning, and no job.
void convert_stream(int fd, const Arguments& arguments, base::Output& job, base::JobEvents& events,
                    const base::StopToken& stop, std::chrono::milliseconds stop_grace = {});

// The program: arguments, the file or standard input, standard output;
// SIGTERM stops the job.
void run(std::span<const std::string> args, base::JobEvents& events);

}  // namespace filter
