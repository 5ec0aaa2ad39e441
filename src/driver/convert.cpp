#include "driver/convert.hpp"

#include <unistd.h>

#include "base/failure.hpp"
#include "driver/options.hpp"
#include "pcl/job_writer.hpp"
#include "pcl/printer_profile.hpp"
#include "pcl/raster_plan.hpp"
#include "pixmap/image.hpp"
#include "pixmap/ppm_reader.hpp"
#include "pixmap/rgb_rows.hpp"

namespace driver {

namespace {

// Checked from the header, before any pixel is stored, so that a header
// claiming a huge image cannot exhaust memory.
void check_limits(const pixmap::ImageHeader& h, const pcl::PrinterProfile& printer) {
    if (h.cols > printer.max_cols || h.rows > printer.max_rows || std::int64_t{h.cols} * h.rows > printer.max_pixels) {
        base::fail(base::Message::image_too_large);
    }
    if (h.maxval > printer.max_maxval) base::fail(base::Message::colour_range_too_large);
}

// What a page of the image sends: the typed settings resolved once with the
// printer and the image's size. The checks allow a size or a scale on each
// axis, not both.
pcl::PageSettings page_settings(const JobSettings& typed, const pcl::PrinterProfile& printer, std::int32_t cols,
                                std::int32_t rows) {
    pcl::PageSettings page;
    page.compression_methods = typed.nopack != 0 ? pcl::kUncompressedOnly : printer.compression_methods;
    page.skip_blank_rows = typed.nopack == 0 && printer.skips_blank_rows;
    page.full_palette = printer.full_palette;
    page.print_quality = typed.presentation;
    page.dark = typed.dark;
    page.render_algorithm = render_algorithm_of(typed);
    page.gamma = typed.gamma;
    page.xshift = typed.xshift;
    page.yshift = typed.yshift;
    page.resolution = typed.resolution != 0 ? typed.resolution : pcl::kRasterDpi;
    page.xsize = typed.xscale != 0 ? pcl::scaled_size(typed.xscale, cols, page.resolution, "-xscale") : typed.xsize;
    page.ysize = typed.yscale != 0 ? pcl::scaled_size(typed.yscale, rows, page.resolution, "-yscale") : typed.ysize;
    if (page.xsize == 0 && page.ysize == 0) {
        const pcl::DestinationSize implied = pcl::implied_destination_size(printer, page.resolution, cols, rows);
        page.xsize = implied.width;
        page.ysize = implied.height;
    }
    return page;
}

// One image of the input: read, count, write.
// `spare` is the memory of the page before, which this page reuses and
// hands on.
void convert_page(base::Input& input, const JobSettings& settings, pcl::JobWriter& job, std::FILE* progress,
                  base::MappedMemory& spare) {
    const pcl::PrinterProfile& printer = job.printer();
    pixmap::PpmReader reader(input);
    check_limits(reader.header(), printer);
    pixmap::PpmRows rows(reader);
    pixmap::Image image = pixmap::read_image(rows,
                                             {.max_colours = pcl::kMaxColours,
                                              .keep_more_colours = printer.any_colours,
                                              .scale_to_255 = printer.scales_to_255},
                                             std::move(spare));

    if (progress != nullptr) {
        std::fputs("(Computing colormap...", progress);
        std::fflush(progress);
    }
    if (image.too_many_colours) base::fail(base::Message::too_many_colours);
    if (progress != nullptr) std::fprintf(progress, "  Done.  %d colors found.)\n", image.colour_count);
    job.page(page_settings(settings, printer, image.cols, image.rows), image);
    spare = std::move(image.pixels);
}

}  // namespace

void convert(base::Input& input, const JobSettings& settings, base::Output& out, std::FILE* progress) {
    check_conflicts(settings);
    pcl::JobWriter job(out, printer_of(settings));
    // Every image of a stream is a page where the printer takes several;
    // otherwise the first is the job and the rest is not read.
    base::MappedMemory spare;
    for (int page = 1;; ++page) {
        try {
            convert_page(input, settings, job, progress, spare);
        } catch (const base::Failure& e) {
            if (page == 1) throw;
            throw base::Failure(e.kind(), "page " + std::to_string(page) + ": " + e.what());
        }
        if (!job.printer().several_pages || !pixmap::skip_to_next_image(input)) break;
    }
    input.close();
    job.close();
}

void run(std::span<const std::string> args) {
    const CommandLine command = parse_command_line(args);
    if (command.files.size() > 1) base::fail_usage(std::string(kUsageText));
    base::Input input =
        command.files.empty() ? base::Input::standard_input() : base::Input::open_file(command.files[0]);
    base::Output job(STDOUT_FILENO);
    convert(input, command.settings, job, stderr);
}

}  // namespace driver
