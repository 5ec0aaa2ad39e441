#include "driver/convert.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "driver/options.hpp"
#include "driver/raster_plan.hpp"
#include "pcl/pcl_header.hpp"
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
    if (h.cols > kMaxCols || h.rows > kMaxRows) pixmap::fail("image too large; reduce with imgshrink");
    if (h.maxval > kMaxMaxval) pixmap::fail("colour range too large; reduce with depthcut");
}

pcl::JobHeader make_header(const JobSettings& s, int render_algorithm, const pixmap::IndexedImage& image) {
    pcl::JobHeader h;
    h.cols = image.cols;
    h.rows = image.rows;
    h.maxval = image.maxval;
    h.xshift = s.xshift;
    h.yshift = s.yshift;
    h.presentation = s.presentation;
    h.xsize = s.xscale != 0 ? scaled_size(s.xscale, image.cols, "-xscale") : s.xsize;
    h.ysize = s.yscale != 0 ? scaled_size(s.yscale, image.rows, "-yscale") : s.ysize;
    h.gamma = s.gamma;
    h.dark = s.dark;
    h.render_algorithm = render_algorithm;
    return h;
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
    const double size = std::trunc(scale * pixels * 4);
    if (!(size > -2147483649.0 && size < 2147483648.0)) {
        pixmap::fail(std::string(option) + " too large: the size does not fit");
    }
    return static_cast<std::int32_t>(size);
}

void convert(std::span<const std::string> args) {
    const CommandLine command = parse_command_line(args);
    if (command.files.size() > 1) pixmap::fail_usage(std::string(kUsageText));
    pixmap::Input input =
        command.files.empty() ? pixmap::Input::standard_input() : pixmap::Input::open_file(command.files[0]);
    const int render_algorithm = check_settings(command.settings);

    pixmap::PpmReader reader(input);
    check_limits(reader.header());
    const pixmap::IndexedImage image = pixmap::read_indexed_image(reader, kMaxColours);
    input.close();

    std::fputs("(Computing colormap...", stderr);
    std::fflush(stderr);
    if (image.too_many_colours) pixmap::fail("too many colours; reduce with palcrush");
    const int ncolors = static_cast<int>(image.colours.size());
    std::fprintf(stderr, "  Done.  %d colors found.)\n", ncolors);

    const pcl::RasterPlan plan = plan_raster(ncolors, image.maxval, image.cols);
    pixmap::Output out(STDOUT_FILENO);
    pcl::RowEncoder encoder(out, plan.row_bytes, command.settings.nopack != 0);
    const pcl::JobHeader header = make_header(command.settings, render_algorithm, image);

    pcl::write_header(out, header, plan, image.colours);
    pcl::write_start_raster(out, header);
    write_rows(encoder, plan, image);
    pcl::write_end_raster(out);
    out.flush();
}

}  // namespace driver
