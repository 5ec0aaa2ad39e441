// pclraster's conversion, from the command line to the last byte of the
// job: options, input, and for each image of the input (every image of a
// stream where the printer takes several pages) a page request pushed
// through the page path: read, count colours, plan, write.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "base/events.hpp"
#include "base/input.hpp"
#include "base/output.hpp"
#include "base/stop.hpp"
#include "cli/job_settings.hpp"
#include "pcl/page_request.hpp"

namespace cli {

// What pclraster says on standard error: the two progress messages of each
// image ("(Computing colormap...", then "  Done.  N colors found.)" on the
// same line), and its refusals.
class ConsoleEvents : public base::ProgramEvents {
public:
    explicit ConsoleEvents(std::FILE* stream) : ProgramEvents("pclraster", stream) {}
    void counting_colours(int page) override;
    void colours_counted(int page, int colours) override;
};

// The request every image of the job makes, from the command line's
// settings.
pcl::PageRequest request_of(const JobSettings& settings);

// The program: options, the one file argument or standard input, and one
// conversion to standard output, which ends early, closed, when `stop` asks.
void run(std::span<const std::string> args, base::JobEvents& events, const base::StopToken& stop);

// One conversion of the image (or, where the printer takes several pages,
// the stream of images) in `input` into a job on `job`, settings as the
// option stage leaves them, stopping when `stop` asks. A refusal of the
// first image comes before any byte of the job; a refused later image ends
// the job after the pages before it, closed, its message naming the page.
void convert(base::Input& input, const JobSettings& settings, base::Output& job, base::JobEvents& events,
             const base::StopToken& stop);

}  // namespace cli
