#include "driver/convert.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "driver/options.hpp"
#include "pcl/pcl_header.hpp"
#include "pcl/raster_plan.hpp"
#include "pcl/row_encoder.hpp"
#include "pcl/row_packer.hpp"
#include "pixmap/failure.hpp"
#include "pixmap/indexed_image.hpp"
#include "pixmap/input.hpp"
#include "pixmap/output.hpp"
#include "pixmap/ppm_reader.hpp"

namespace driver {

namespace {

// Checked from the header, before any pixel is stored, so that a header
// claiming a huge image cannot exhaust memory.
void check_limits(const pixmap::ImageHeader& h) {
    if (h.cols > pcl::kMaxCols || h.rows > pcl::kMaxRows) pixmap::fail("image too large; reduce with imgshrink");
    if (h.maxval > pcl::kMaxJobMaxval) pixmap::fail("colour range too large; reduce with depthcut");
}

// The settings checks allow a size or a scale on each axis, not both.
void scales_to_sizes(pcl::JobSettings& s, std::int32_t cols, std::int32_t rows) {
    if (s.xscale != 0) s.xsize = scaled_size(s.xscale, cols, "-xscale");
    if (s.yscale != 0) s.ysize = scaled_size(s.yscale, rows, "-yscale");
}

void write_rows(pcl::RowEncoder& encoder, const pcl::RasterPlan& plan, const pixmap::IndexedImage& image) {
    const auto cols = static_cast<std::size_t>(image.cols);
    std::optional<pcl::DirectColourPacker> direct;
    if (!plan.uses_palette()) direct.emplace(plan, image.colours);
    for (std::int32_t y = 0; y < image.rows; ++y) {
        if (image.repeats_previous[static_cast<std::size_t>(y)]) {
            encoder.repeat_row();
            continue;
        }
        const std::uint16_t* indices = image.row(y);
        const std::size_t n = direct ? direct->pack_row(indices, cols, encoder.row_buffer())
                                     : pcl::pack_index_row(indices, cols, plan.index_bits, encoder.row_buffer());
        encoder.send_row(n);
    }
}

}  // namespace

std::int32_t scaled_size(double scale, std::int32_t pixels, const char* option) {
    const double size = std::trunc(scale * pixels * pcl::kDecipointsPerPixel);
    if (!(size > -2147483649.0 && size < 2147483648.0)) {
        pixmap::fail(std::string(option) + " too large: the size does not fit");
    }
    return static_cast<std::int32_t>(size);
}

void convert(std::span<const std::string> args) {
    CommandLine command = parse_command_line(args);
    if (command.files.size() > 1) pixmap::fail_usage(std::string(kUsageText));
    pixmap::Input input =
        command.files.empty() ? pixmap::Input::standard_input() : pixmap::Input::open_file(command.files[0]);
    pcl::JobSettings& settings = command.settings;
    settings.render_algorithm = check_settings(settings);

    pixmap::PpmReader reader(input);
    check_limits(reader.header());
    const pixmap::IndexedImage image = pixmap::read_indexed_image(reader, pcl::kMaxColours);
    input.close();

    std::fputs("(Computing colormap...", stderr);
    std::fflush(stderr);
    if (image.too_many_colours) pixmap::fail("too many colours; reduce with palcrush");
    const int ncolors = static_cast<int>(image.colours.size());
    std::fprintf(stderr, "  Done.  %d colors found.)\n", ncolors);

    const pcl::RasterPlan plan = pcl::plan_raster(ncolors, image.maxval, image.cols, image.rows);
    pixmap::Output out(STDOUT_FILENO);
    pcl::RowEncoder encoder(out, plan.row_bytes, settings.nopack != 0);
    scales_to_sizes(settings, image.cols, image.rows);

    pcl::write_header(out, settings, plan, image.colours);
    pcl::write_start_raster(out, settings);
    write_rows(encoder, plan, image);
    pcl::write_end_raster(out);
    out.flush();
}

}  // namespace driver
