/*
 * Prints a PNG job by decoding the whole file into memory as 8-bit grey or RGB samples and handing
 * those to PAPPL's image filter. print_png takes the size limits from the system and calls
 * read_png, which opens the file and lets read_rows drive libpng. Inside read_rows, libpng's
 * errors come back as a long jump and become an Outcome; read_png turns any outcome but success
 * into a failure with its own message. The reason for a libpng error travels in a ReadState, which
 * must outlive the libpng structures that point to it.
 */
#include "app/png_document.hpp"

#include <cstdint>
#include <png.h>

#include <csetjmp>
#include <cerrno>
#include <cstdio>

#include "app/app_job.hpp"
#include "app/print_options.hpp"
#include "base/failure.hpp"

namespace app {

namespace {

// What libpng's callbacks see: trivially destructible, since its errors
// jump back past them.
struct ReadState {
    // Stays empty when the image is refused without a libpng error; read_png then gives a reason
    // of its own.
    char why[256] = "";
};

// libpng does not allow its error handler to return. The message is copied, cut to 255 characters,
// before the jump to the setjmp in read_rows.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<ReadState*>(png_get_error_ptr(png))->why, sizeof(ReadState::why), "%s", message);
    png_longjmp(png, 1);
}

// Given to libpng so that warnings are dropped instead of going to its default handler, which
// writes to standard error.
void on_warning(png_structp, png_const_charp) {}

// libpng expects the full `size` bytes or no return at all, so a short read ends in png_error,
// which jumps away. ferror tells a failed read from a file that is too short.
void read_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fread(data, 1, size, file) == size) return;
    png_error(png, std::ferror(file) != 0 ? "the file cannot be read" : "the file ends before the image does");
}

// A PNG file open for reading, with libpng's structures.
class PngFile {
public:
    // When a constructor throws, the destructor does not run: what is already open must be
    // released here by hand. `state` is kept by libpng as its error pointer.
    PngFile(const std::string& path, ReadState& state) {
        file_ = std::fopen(path.c_str(), "rbe");
        if (file_ == nullptr) base::fail(base::Message::cannot_open, {path, base::system_reason(errno)});
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
        // One test of info_ covers both failures, as it is also null when png_ could not be made.
        info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
        if (info_ == nullptr) {
            close();
            throw std::bad_alloc();
        }
        png_set_read_fn(png_, file_, read_bytes);
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    ~PngFile() { close(); }

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    void close() {
        // png_destroy_read_struct sets the pointers it is given to null, and file_ is cleared
        // below, so closing again does nothing.
        if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// How read_rows ended. It returns this and leaves the throwing to read_png, outside the frame that
// libpng's errors jump to.
enum class Outcome : std::uint8_t { read, damaged, too_large, cancelled };

// The image's samples as 8-bit grey or RGB on white: palettes and low bit
// depths expanded, 16 bits scaled, transparency composed over white.
void set_transforms(png_structp png, png_infop info) {
#if defined(PNG_SKIP_sRGB_CHECK_PROFILE) && defined(PNG_SET_OPTION_SUPPORTED)
    // Spares libpng the comparison of an embedded colour profile with the sRGB profiles it knows.
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
    // The header must have been read by now, and png_read_update_info must follow, since these
    // calls only register what is to be done to the rows.
    const int colour = png_get_color_type(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Transparency given as a tRNS chunk becomes an ordinary alpha channel, so that
    // compose_over_white handles both kinds.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
}

// Samples with an alpha sample after each pixel's colour, composed over
// white into samples without it: what is transparent is white, as it is
// whatever the image's depth (libpng's own composition, in 16 bits, gives
// 254).
void compose_over_white(const std::uint8_t* with_alpha, std::size_t pixels, int colours, std::uint8_t* out) {
    const std::size_t step = static_cast<std::size_t>(colours) + 1;
    // Adding 127 before dividing by 255 rounds to nearest. Black at alpha 128 gives (0 + 255 * 127
    // + 127) / 255 = 127; alpha 0 gives 255 whatever the colour, and alpha 255 gives the colour
    // unchanged.
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* in = with_alpha + i * step;
        const unsigned alpha = in[colours];
        for (int c = 0; c < colours; ++c) {
            *out++ = static_cast<std::uint8_t>((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
}

// Reads the image into `image`. libpng's errors jump back here: only
// trivially destructible objects live in this frame, and `image` is the
// caller's.
Outcome read_rows(png_structp png, png_infop info, const ImageLimits& limits, bool (*cancelled)(void*), void* context,
                  PngImage& image) {
    if (setjmp(png_jmpbuf(png))) return Outcome::damaged;
    png_read_info(png, info);
    set_transforms(png, info);
    // 7 for an interlaced image, 1 otherwise. It must be asked before png_read_update_info, which
    // fixes the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    // Counted after the transforms: 1 is grey, 2 grey with alpha, 3 RGB, 4 RGB with alpha. Alpha
    // is left out of the depth, so 4 channels give depth 3.
    const int channels = png_get_channels(png, info);
    const bool alpha = channels == 2 || channels == 4;
    image.depth = alpha ? channels - 1 : channels;
    const png_uint_32 x_ppi = png_get_x_pixels_per_inch(png, info);
    // One resolution can only describe square pixels; when the two differ, 0 stands for unknown.
    image.ppi = x_ppi == png_get_y_pixels_per_inch(png, info) ? static_cast<int>(x_ppi) : 0;
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t read_bytes = width * static_cast<std::size_t>(channels);
    // Tested before the samples' memory is reserved, so that a small file announcing a huge image
    // costs nothing. The bytes counted include alpha: 1000 by 1000 pixels of RGB with alpha count
    // as 4,000,000.
    if (image.width > limits.max_width || image.height > limits.max_height ||
        read_bytes * static_cast<std::size_t>(image.height) > limits.max_bytes) {
        return Outcome::too_large;
    }
    // png_read_row writes as many bytes as libpng's own row size, so a row size other than the one
    // computed here would overrun the row's place in `samples`.
    if (png_get_rowbytes(png, info) != read_bytes || (image.depth != 1 && image.depth != 3)) return Outcome::damaged;
    std::vector<std::uint8_t> samples(read_bytes * static_cast<std::size_t>(image.height));
    // Each pass of an interlaced image fills in more pixels of the same rows, so the rows must
    // keep what earlier passes wrote.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < image.height; ++y) {
            // Asked every 16 rows, from row 0 of each pass, so that a cancelled job stops soon
            // without a call for each row.
            if (y % 16 == 0 && cancelled(context)) return Outcome::cancelled;
            png_read_row(png, samples.data() + read_bytes * static_cast<std::size_t>(y), nullptr);
        }
    }
    if (!alpha) {
        // Without alpha the samples are already the pixels, and are moved rather than copied.
        image.pixels = std::move(samples);
    } else {
        image.pixels.resize(width * static_cast<std::size_t>(image.depth) * static_cast<std::size_t>(image.height));
        compose_over_white(samples.data(), width * static_cast<std::size_t>(image.height), image.depth,
                           image.pixels.data());
    }
    return Outcome::read;
}

// Fits PAPPL's question to the plain callback read_png takes, with the job as its context.
bool job_cancelled(void* job) { return papplJobIsCanceled(static_cast<pappl_job_t*>(job)); }

}  // namespace

PngImage read_png(const std::string& path, const ImageLimits& limits, bool (*cancelled)(void*), void* context) {
    // Declared before `file`, so destroyed after it: libpng holds a pointer to it until the file
    // is closed.
    ReadState state;
    PngFile file(path, state);
    PngImage image;
    switch (read_rows(file.png(), file.info(), limits, cancelled, context, image)) {
        case Outcome::read: return image;
        case Outcome::cancelled: base::fail(base::Message::cancelled);
        case Outcome::too_large:
            // The byte limit is told in whole mebibytes: 67108864 >> 20 is 64.
            base::fail(base::Message::png_too_large,
                       {std::to_string(image.width), std::to_string(image.height), std::to_string(limits.max_width),
                        std::to_string(limits.max_height), std::to_string(limits.max_bytes >> 20)});
        case Outcome::damaged: break;
    }
    base::fail(base::Message::png_damaged, {state.why[0] != '\0' ? state.why : "its pixels are not 8-bit grey or RGB"});
}

// The image read whole first (a damaged file prints nothing), then laid on
// the page by PAPPL, whose page goes through the page path's callbacks.
bool print_png(pappl_job_t* job, pappl_device_t* device, void*) {
    PngImage image;
    const bool read = run_callback(job, [&] {
        ImageLimits limits;
        // The byte limit is the call's result; the width and height limits are filled in through
        // the pointers.
        limits.max_bytes = papplSystemGetMaxImageSize(papplPrinterGetSystem(papplJobGetPrinter(job)), &limits.max_width,
                                                      &limits.max_height);
        image = read_png(papplJobGetFilename(job), limits, job_cancelled, job);
    });
    if (!read || image.pixels.empty()) return read;  // refused, or cancelled while read
    // One page, in colour only when the image has three samples per pixel.
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, image.depth == 3);
    if (options == nullptr) return false;
    lay_out(job, *options);
    // The last argument leaves smoothing off. The result is kept so that the options are deleted
    // whether or not printing succeeded.
    const bool printed = papplJobFilterImage(job, device, options, image.pixels.data(), image.width, image.height,
                                             image.depth, image.ppi, false);
    papplJobDeletePrintOptions(options);
    return printed;
}

}  // namespace app
