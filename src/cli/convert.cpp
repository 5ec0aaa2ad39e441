/*
 * Runs one conversion: run() parses the arguments, picks the input and hands both to convert(),
 * which checks the settings, builds a single page request and prints images with it until the
 * printer or the input allows no more. The input, the sink and the print job share one stop token,
 * so that a single request reaches all three.
 */
#include "cli/convert.hpp"

#include <unistd.h>

#include "base/failure.hpp"
#include "cli/options.hpp"
#include "pcl/print_job.hpp"
#include "pixmap/ppm_reader.hpp"

namespace cli {

void ConsoleEvents::counting_colours(int) {
    std::fputs("(Computing colormap...", stream());
    // The line has no newline yet, so without the flush it could stay buffered while the counting
    // runs.
    std::fflush(stream());
}

void ConsoleEvents::colours_counted(int, int colours) {
    std::fprintf(stream(), "  Done.  %d colors found.)\n", colours);
}

pcl::PageRequest request_of(const JobSettings& s) {
    pcl::PageRequest r;
    r.printer = &printer_of(s);
    r.source = pcl::PageSource::image;
    r.resolution = static_cast<unsigned>(s.resolution);
    r.quality = s.presentation ? pcl::PrintQuality::high : pcl::PrintQuality::normal;
    r.render = render_algorithm_of(s);
    r.dark = s.dark;
    r.uncompressed = s.nopack;
    r.gamma = s.gamma;
    r.xshift = s.xshift;
    r.yshift = s.yshift;
    r.xsize = s.xsize;
    r.ysize = s.ysize;
    r.xscale = s.xscale;
    r.yscale = s.yscale;
    return r;
}

void convert(base::Input& input, const JobSettings& settings, base::Output& out, base::JobEvents& events,
             const base::StopToken& stop) {
    check_conflicts(settings);
    const pcl::PageRequest request = request_of(settings);
    pcl::PrintJob job(out, *request.printer, pcl::PageSource::image, events, stop);
    // Every image of a stream is a page where the printer takes several;
    // otherwise the first is the job and the rest is not read.
    for (int page = 1;; ++page) {
        try {
            pcl::print_image(input, request, job);
        } catch (const base::Failure& e) {
            // A refusal of the first page goes on unchanged; one on page 3 keeps its kind and gets
            // "page 3: " before its message.
            if (page == 1) throw;
            throw base::Failure(e.kind(), "page " + std::to_string(page) + ": " + e.what());
        }
        if (!job.printer().several_pages || !pixmap::skip_to_next_image(input)) break;
    }
    input.close();
    job.close();
}

void run(std::span<const std::string> args, base::JobEvents& events, const base::StopToken& stop) {
    const CommandLine command = parse_command_line(args);
    // Options end at the first file name, so "a.ppm -dark" counts as two files and is refused
    // here.
    if (command.files.size() > 1) base::fail_usage(std::string(kUsageText));
    base::Input input =
        command.files.empty() ? base::Input::standard_input() : base::Input::open_file(command.files[0]);
    input.stop_on(stop);
    // Declared before the Output, which keeps a reference to it.
    base::FdSink sink(STDOUT_FILENO, &stop);
    base::Output job(sink);
    convert(input, command.settings, job, events, stop);
}

}  // namespace cli
