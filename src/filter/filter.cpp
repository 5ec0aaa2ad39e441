#include "filter/filter.hpp"

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string.h>
#include <strings.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "base/failure.hpp"
#include "base/stop.hpp"
#include "filter/raster_pages.hpp"
#include "pcl/job_writer.hpp"
#include "pcl/page_settings.hpp"
#include "pcl/printer_profile.hpp"
#include "pcl/raster_plan.hpp"
#include "pixmap/image.hpp"

namespace filter {

const std::string_view kUsageText = "job-id user title copies options [file]";

namespace {

// The PPDs' options reach each page header through their setpagedevice code:
//   cupsInteger[0]  printer: 0 a PCL 5c printer, 1 a PaintJet XL (the
//                   PaintJet XL's PPD sets it with its resolution)
//   cupsInteger[1]  print quality: 0 normal, 1 high (presentation), 2 draft
//   cupsInteger[2]  render algorithm: 0, 3 (ordered dither), 4 (error
//                   diffusion) or 7 (cluster dither)
//   cupsInteger[3]  dark image: 1 on
//   HWResolution    the page's resolution
//   MediaPosition   input tray (InputSlot): the PCL tray number, 0 none
//   MediaType       media type by name: Plain, Bond, Special, Glossy,
//                   Transparency; any other leaves the printer's own
//   Duplex, Tumble  two-sided, on the short edge when tumbled (Duplex)
const pcl::PrinterProfile& printer_of(const cups_page_header2_t& h) {
    return h.cupsInteger[0] == 0 ? pcl::kPcl5c : pcl::kPaintJetXl;
}

int print_quality_of(const cups_page_header2_t& h, const pcl::PrinterProfile& printer) {
    switch (h.cupsInteger[1]) {
        case 1: return 1;
        case 2: return printer.draft_quality ? -1 : 0;
        default: return 0;
    }
}

pcl::PaperHandling handling_of(const cups_page_header2_t& h) {
    pcl::PaperHandling handling;
    if (h.MediaPosition >= 1 && h.MediaPosition <= 7) handling.tray = static_cast<int>(h.MediaPosition);
    constexpr std::string_view kMediaTypes[] = {"Plain", "Bond", "Special", "Glossy", "Transparency"};
    const std::string_view media(h.MediaType, strnlen(h.MediaType, sizeof h.MediaType));
    for (std::size_t i = 0; i < std::size(kMediaTypes); ++i) {
        if (media == kMediaTypes[i]) handling.media_type = static_cast<int>(i);
    }
    handling.duplex = h.Duplex == CUPS_FALSE ? 0 : h.Tumble == CUPS_FALSE ? 1 : 2;
    return handling;
}

pcl::PageSettings settings_of(const cups_page_header2_t& h, const pcl::PrinterProfile& printer) {
    pcl::PageSettings s;
    s.compression_methods = printer.compression_methods;
    s.skip_blank_rows = printer.skips_blank_rows;
    s.full_palette = printer.full_palette;
    s.print_quality = print_quality_of(h, printer);
    const unsigned render = h.cupsInteger[2];
    s.render_algorithm = render == 3 || render == 4 || render == 7 ? static_cast<int>(render) : 0;
    s.dark = h.cupsInteger[3] != 0 ? 1 : 0;
    s.resolution = static_cast<int>(h.HWResolution[0]);  // checked with the page
    const pcl::DestinationSize implied = pcl::implied_destination_size(
        printer, s.resolution, static_cast<std::int32_t>(h.cupsWidth), static_cast<std::int32_t>(h.cupsHeight));
    s.xsize = implied.width;
    s.ysize = implied.height;
    // The raster covers the imaging bounding box (left, bottom, right, top,
    // in points from the sheet's bottom-left corner); a header without one
    // leaves the raster where the printer's cursor is.
    const unsigned* box = h.ImagingBoundingBox;
    if (printer.places_pages && box[2] > box[0] && box[3] > box[1] && box[3] <= h.PageSize[1]) {
        s.placement = pcl::placement_of(h.PageSize[0], h.PageSize[1], box[0], box[3]);
        s.handling = handling_of(h);
    }
    return s;
}

bool is_true(const char* v) {
    return strcasecmp(v, "true") == 0 || strcasecmp(v, "yes") == 0 || strcasecmp(v, "on") == 0;
}

// Copies are collated as CUPS's own filters take it: Collate set to a true
// value, or document handling that keeps each copy of the document together.
bool collated(const std::string& options) {
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &parsed);
    const char* collate = cupsGetOption("Collate", count, parsed);
    const char* handling = cupsGetOption("multiple-document-handling", count, parsed);
    const std::string_view h = handling != nullptr ? handling : "";
    const bool yes = (collate != nullptr && is_true(collate)) || h == "separate-documents-collated-copies" ||
                     h == "single-document" || h == "single-document-new-sheet";
    cupsFreeOptions(count, parsed);
    return yes;
}

// The job being written: the printer is a setup option, so the first page
// chooses it for the whole job; each page goes out `copies` times, every
// copy ending in a form feed, with CUPS's progress and accounting lines.
class FilterJob {
public:
    FilterJob(base::Output& out, std::FILE* log) : out_(out), log_(log) {}

    void page(const RasterStream& stream, const cups_page_header2_t& header, int copies) {
        ++pages_;
        check_page(header, pages_, job_ ? job_->printer() : printer_of(header));
        if (!job_) job_.emplace(out_, printer_of(header), true);
        std::fprintf(log_, "INFO: Printing page %d\n", pages_);
        RasterPageRows rows(stream, header, pages_, log_);
        pixmap::Image image =
            pixmap::read_image(rows, {.max_colours = pcl::kMaxColours, .keep_more_colours = true}, std::move(spare_));
        job_->page(settings_of(header, job_->printer()), image, copies);
        spare_ = std::move(image.pixels);
        std::fprintf(log_, "PAGE: %d %d\n", pages_, copies);
        std::fflush(log_);
    }

    int pages() const { return pages_; }
    void warn(const std::string& text) { std::fprintf(log_, "WARNING: %s\n", text.c_str()); }
    void close() {
        if (job_) job_->close();
    }

private:
    base::Output& out_;
    std::FILE* log_;
    int pages_ = 0;
    std::optional<pcl::JobWriter> job_;
    base::MappedMemory spare_;  // the last page's memory, for the next
};

// Every page of the stream on `fd`, each `copies` times. A stream that ends
// inside a page header, or holds one the raster library refuses, fails the
// job: the pages after it would be lost.
void convert_pages(int fd, const std::string& name, FilterJob& job, int copies) {
    RasterStream stream(fd, name);
    cups_page_header2_t header;
    while (stream.next_page(header, job.pages() + 1)) job.page(stream, header, copies);
    if (stream.trailing_bytes() != 0 && job.pages() != 0) {
        job.warn(base::text_of(base::Message::trailing_bytes, {std::to_string(stream.trailing_bytes())}));
    }
}

}  // namespace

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

void convert_stream(int fd, const Arguments& arguments, base::Output& out, std::FILE* log) {
    FilterJob job(out, log);
    const std::string name = arguments.file ? "'" + *arguments.file + "'" : "standard input";
    const int copies = arguments.file ? arguments.copies : 1;
    if (copies > 1 && collated(arguments.options)) {
        for (int pass = 0; pass < copies; ++pass) {
            if (::lseek(fd, 0, SEEK_SET) != 0)
                base::fail(base::Message::read_error, {*arguments.file, base::system_reason(errno)});
            convert_pages(fd, name, job, 1);
        }
    } else {
        convert_pages(fd, name, job, copies);
    }
    if (job.pages() == 0) base::fail(base::Message::no_pages);
    job.close();
}

void run(std::span<const std::string> args) {
    const Arguments arguments = parse_arguments(args);
    // A reader that goes away (a cancelled job, a closed device) makes the
    // next write fail with an error the job reports, instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A cancelled job is sent SIGTERM: the page in progress ends (raster
    // graphics ended, the page ejected) and the job is closed with its
    // reset and Universal Exit Language. Without SA_RESTART a read waiting
    // for the next page returns at once.
    struct sigaction stop = {};
    stop.sa_handler = [](int) { base::request_stop(); };
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    int fd = STDIN_FILENO;
    if (arguments.file) {
        fd = ::open(arguments.file->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) base::fail(base::Message::cannot_open, {*arguments.file, base::system_reason(errno)});
    }
    base::Output job(STDOUT_FILENO);
    convert_stream(fd, arguments, job, stderr);
    if (fd != STDIN_FILENO) ::close(fd);
}

}  // namespace filter
