#include "filter/filter.hpp"

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "base/failure.hpp"
#include "raster/page_header.hpp"
#include "raster/raster_pages.hpp"
#include "pcl/print_job.hpp"

namespace filter {

const std::string_view kUsageText = "job-id user title copies options [file]";

namespace {
// CUPS cancels a job by sending SIGTERM to every filter of its chain at
// once: the filter before this one may be gone, its pipe at its end, a
// moment before this one's signal comes. A stream that ends inside a page
// waits this long for it before it is called cut.
constexpr std::chrono::milliseconds kStopGrace{200};
}  // namespace

void CupsEvents::page_started(int page) { std::fprintf(log_, "INFO: Printing page %d\n", page); }

void CupsEvents::page_progress(int, int percent) {
    std::fprintf(log_, "ATTR: job-media-progress=%d\n", percent);
    std::fflush(log_);
}

void CupsEvents::page_done(int page, int copies) {
    std::fprintf(log_, "PAGE: %d %d\n", page, copies);
    std::fflush(log_);
}

void CupsEvents::warning(const std::string& text) { std::fprintf(log_, "WARNING: %s\n", text.c_str()); }

void CupsEvents::refusal(const std::string& message) { std::fprintf(log_, "ERROR: %s\n", message.c_str()); }

void CupsEvents::stopped(const std::string& message) { std::fprintf(log_, "INFO: %s\n", message.c_str()); }

void CupsEvents::usage(const std::string& usage_text) {
    std::fprintf(log_, "ERROR: Usage: rastertopclraster %s\n", usage_text.c_str());
}

namespace {

bool is_true(const char* v) {
    return strcasecmp(v, "true") == 0 || strcasecmp(v, "yes") == 0 || strcasecmp(v, "on") == 0;
}

// Whether the job names its resolution (the queue's Resolution, or IPP's
// printer-resolution): a draft then keeps it.
bool resolution_asked(const std::string& options) {
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &parsed);
    const bool asked = cupsGetOption("Resolution", count, parsed) != nullptr ||
                       cupsGetOption("printer-resolution", count, parsed) != nullptr;
    cupsFreeOptions(count, parsed);
    return asked;
}

// Copies are collated as CUPS's own filters take it: Collate set to a true
// value, or document handling that keeps each copy of the document
// together; a job that says neither takes the queue's default.
bool collated(const std::string& options, bool by_default) {
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &parsed);
    const char* collate = cupsGetOption("Collate", count, parsed);
    const char* handling = cupsGetOption("multiple-document-handling", count, parsed);
    const std::string_view h = handling != nullptr ? handling : "";
    const bool yes = collate == nullptr && handling == nullptr
                         ? by_default
                         : (collate != nullptr && is_true(collate)) || h == "separate-documents-collated-copies" ||
                               h == "single-document" || h == "single-document-new-sheet";
    cupsFreeOptions(count, parsed);
    return yes;
}

// The job being written: the printer is a setup option, so the first page
// chooses it for the whole job; each page goes out with its copies, every
// copy ending in a form feed.
class FilterJob {
public:
    FilterJob(base::Output& out, base::JobEvents& events, const base::StopToken& stop, pcl::Copies copies,
              bool resolution_asked)
        : out_(out), events_(events), stop_(stop), copies_(copies), resolution_asked_(resolution_asked) {}

    void page(const raster::RasterStream& stream, const cups_page_header2_t& header) {
        const int number = ++pages_;
        if (!job_) {
            job_.emplace(out_, raster::printer_in_header(header), pcl::PageSource::document, events_, stop_, copies_);
        }
        raster::start_page(*job_, header, number,
                           raster::choices_in_header(header, job_->printer(), resolution_asked_));
        raster::push_lines(stream, header, number, *job_);
        job_->end_page();
    }

    int pages() const { return pages_; }
    void close() {
        if (job_) job_->close();
    }

private:
    base::Output& out_;
    base::JobEvents& events_;
    const base::StopToken& stop_;
    pcl::Copies copies_;
    bool resolution_asked_;
    int pages_ = 0;
    std::optional<pcl::PrintJob> job_;
};

// Every page of the stream. A stream that ends inside a page header, or
// holds one the raster library refuses, fails the job: the pages after it
// would be lost.
void convert_pages(raster::RasterStream& stream, FilterJob& job, base::JobEvents& events) {
    cups_page_header2_t header;
    while (stream.next_page(header, job.pages() + 1)) job.page(stream, header);
    if (stream.trailing_bytes() != 0 && job.pages() != 0) {
        events.warning(base::text_of(base::Message::trailing_bytes, {std::to_string(stream.trailing_bytes())}));
    }
}

}  // namespace

namespace {

// The value of the PPD's line of `keyword` ("*cupsManualCopies:") at `path`;
// none without a PPD or the line.
std::optional<std::string> ppd_value(const char* path, std::string_view keyword) {
    if (path == nullptr) return std::nullopt;
    std::ifstream ppd(path);
    for (std::string line; std::getline(ppd, line);) {
        if (line.rfind(keyword, 0) == 0) return line.substr(keyword.size());
    }
    return std::nullopt;
}

}  // namespace

bool copies_left_to_the_printer(const char* path) {
    const std::optional<std::string> value = ppd_value(path, "*cupsManualCopies:");
    return value && value->find("False") != std::string::npos;
}

bool collated_by_default(const char* path) {
    const std::optional<std::string> value = ppd_value(path, "*DefaultCollate:");
    return value && value->find("True") != std::string::npos;
}

Arguments parse_arguments(std::span<const std::string> args) {
    if (args.size() != 5 && args.size() != 6) base::fail_usage(std::string(kUsageText));
    Arguments a;
    // Digits only: no sign, no space on either side.
    const std::string& copies = args[3];
    long n = 0;
    for (char c : copies) {
        if (c < '0' || c > '9' || n > 9999) base::fail(base::Message::copies_not_a_number, {copies});
        n = n * 10 + (c - '0');
    }
    if (copies.empty() || n < 1 || n > 9999) base::fail(base::Message::copies_not_a_number, {copies});
    a.copies = static_cast<int>(n);
    a.options = args[4];
    if (args.size() == 6) a.file = args[5];
    return a;
}

void convert_stream(int fd, const Arguments& arguments, base::Output& out, base::JobEvents& events,
                    const base::StopToken& stop, std::chrono::milliseconds stop_grace) {
    pcl::Copies copies;
    if (arguments.file || !arguments.copies_made_before) {
        copies = {arguments.copies, arguments.copies > 1 && collated(arguments.options, arguments.collated_by_default)};
    }
    FilterJob job(out, events, stop, copies, resolution_asked(arguments.options));
    raster::RasterStream stream(fd, arguments.file ? "'" + *arguments.file + "'" : "standard input", stop, stop_grace);
    convert_pages(stream, job, events);
    if (job.pages() == 0) {
        events.warning(base::text_of(base::Message::no_pages));
        return;
    }
    job.close();
}

void run(std::span<const std::string> args, base::JobEvents& events) {
    Arguments arguments = parse_arguments(args);
    arguments.copies_made_before = !copies_left_to_the_printer(std::getenv("PPD"));
    arguments.collated_by_default = collated_by_default(std::getenv("PPD"));
    // A reader that goes away (a cancelled job, a closed device) makes the
    // next write fail with an error the job reports, instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A cancelled job is sent SIGTERM: the page in progress ends (raster
    // graphics ended, the page ejected) and the job is closed with its
    // reset and Universal Exit Language.
    base::StopToken stop;
    const base::StopOnSignals stop_on_term(stop, {SIGTERM});
    int fd = STDIN_FILENO;
    if (arguments.file) {
        fd = ::open(arguments.file->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) base::fail(base::Message::cannot_open, {*arguments.file, base::system_reason(errno)});
    }
    base::FdSink sink(STDOUT_FILENO, &stop);
    base::Output job(sink);
    convert_stream(fd, arguments, job, events, stop, kStopGrace);
    if (fd != STDIN_FILENO) ::close(fd);
}

}  // namespace filter
