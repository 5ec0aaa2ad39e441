#include "driver/convert.hpp"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "driver/options.hpp"
#include "pcl/pcl_header.hpp"
#include "pcl/raster_plan.hpp"
#include "pcl/row_encoder.hpp"
#include "pcl/row_packer.hpp"
#include "pixmap/failure.hpp"
#include "pixmap/image.hpp"
#include "pixmap/ppm_reader.hpp"
#include "pixmap/rgb_rows.hpp"

namespace driver {

namespace {

// Checked from the header, before any pixel is stored, so that a header
// claiming a huge image cannot exhaust memory. The profile for PCL 5c
// printers scales samples of any maxval to 0-255.
void check_limits(const pixmap::ImageHeader& h, const pcl::JobSettings& s) {
    if (h.cols > pcl::kMaxCols || h.rows > pcl::kMaxRows) pixmap::fail(pixmap::Message::image_too_large);
    if (h.maxval > pcl::kMaxJobMaxval && s.pcl5c == 0) pixmap::fail(pixmap::Message::colour_range_too_large);
}

// The sizes the job sends. The settings checks allow a size or a scale on
// each axis, not both. The profile for PCL 5c printers, whose resolutions do
// not include 180 dpi, sends the image's size at 180 dpi when none is given.
void set_sizes(pcl::JobSettings& s, std::int32_t cols, std::int32_t rows) {
    if (s.xscale != 0) s.xsize = scaled_size(s.xscale, cols, "-xscale");
    if (s.yscale != 0) s.ysize = scaled_size(s.yscale, rows, "-yscale");
    if (s.pcl5c != 0 && s.xsize == 0 && s.ysize == 0) {
        s.xsize = cols * pcl::kDecipointsPerPixel;
        s.ysize = rows * pcl::kDecipointsPerPixel;
    }
}

void write_rows(pcl::RowEncoder& encoder, const pcl::RasterPlan& plan, const pixmap::Image& image) {
    const auto cols = static_cast<std::size_t>(image.cols);
    std::optional<pcl::DirectColourPacker> direct;
    if (!plan.uses_palette() && !image.holds_samples) direct.emplace(plan, image.colours);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.rows); ++y) {
        if (image.repeats_previous[y]) {
            encoder.repeat_row();
            continue;
        }
        std::size_t n;
        if (image.holds_samples) {  // direct colour, 8 bits a primary: the samples are the row
            n = 3 * cols;
            std::memcpy(encoder.row_buffer(), image.samples(y), n);
        } else if (direct) {
            n = direct->pack_row(image.indices(y), cols, encoder.row_buffer());
        } else {
            n = pcl::pack_index_row(image.indices(y), cols, plan.index_bits, encoder.row_buffer());
        }
        encoder.send_row(n);
    }
}

}  // namespace

std::int32_t scaled_size(double scale, std::int32_t pixels, const char* option) {
    const double size = std::trunc(scale * pixels * pcl::kDecipointsPerPixel);
    if (!(size > -2147483649.0 && size < 2147483648.0)) {
        pixmap::fail(pixmap::Message::scale_too_large, {option});
    }
    return static_cast<std::int32_t>(size);
}

void convert(pixmap::Input& input, pcl::JobSettings settings, pixmap::Output& job, std::FILE* progress) {
    settings.render_algorithm = check_settings(settings);

    pixmap::PpmReader reader(input);
    check_limits(reader.header(), settings);
    pixmap::PpmRows rows(reader);
    const bool pcl5c = settings.pcl5c != 0;
    const pixmap::Image image = pixmap::read_image(rows, {pcl::kMaxColours, pcl5c, pcl5c});
    input.close();

    if (progress != nullptr) {
        std::fputs("(Computing colormap...", progress);
        std::fflush(progress);
    }
    if (image.too_many_colours) pixmap::fail(pixmap::Message::too_many_colours);
    if (progress != nullptr) std::fprintf(progress, "  Done.  %d colors found.)\n", image.colour_count);

    const pcl::RasterPlan plan = pcl::plan_raster(image.colour_count, image.maxval, image.cols, image.rows);
    pcl::RowEncoder encoder(job, plan.row_bytes, settings.nopack != 0);
    set_sizes(settings, image.cols, image.rows);

    if (settings.pcl5c != 0) pcl::write_profile_start(job);
    pcl::write_header(job, settings, plan, image.colours);
    pcl::write_start_raster(job, settings);
    write_rows(encoder, plan, image);
    pcl::write_end_raster(job);
    if (settings.pcl5c != 0) {
        pcl::write_form_feed(job);
        pcl::write_profile_end(job);
    }
    job.flush();
}

void run(std::span<const std::string> args) {
    const CommandLine command = parse_command_line(args);
    if (command.files.size() > 1) pixmap::fail_usage(std::string(kUsageText));
    pixmap::Input input =
        command.files.empty() ? pixmap::Input::standard_input() : pixmap::Input::open_file(command.files[0]);
    pixmap::Output job(STDOUT_FILENO);
    convert(input, command.settings, job, stderr);
}

}  // namespace driver
