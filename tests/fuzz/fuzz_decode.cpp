// Fuzz target: any bytes as a job for pcldecode. Listing and decoding must
// refuse a malformed job with a Failure and never read or write out of
// bounds; what decoding writes is a sequence of complete PPM images whose
// headers match their data, or nothing at all.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/raster_decoder.hpp"
#include "pixmap/failure.hpp"

namespace {

// Reads a decimal number and the one whitespace byte after it.
bool number(const std::vector<std::uint8_t>& out, std::size_t& at, std::size_t& value) {
    value = 0;
    const std::size_t start = at;
    while (at < out.size() && out[at] >= '0' && out[at] <= '9' && at - start < 10) value = value * 10 + (out[at++] - '0');
    return at > start && at < out.size() && (out[at] == ' ' || out[at] == '\n') && ++at;
}

// Whether the bytes are one or more whole "P6" images, back to back.
bool complete_images(const std::vector<std::uint8_t>& out) {
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t cols, rows, maxval;
        if (out.size() - at < 3 || out[at] != 'P' || out[at + 1] != '6' || out[at + 2] != '\n') return false;
        at += 3;
        if (!number(out, at, cols) || !number(out, at, rows) || !number(out, at, maxval)) return false;
        if (cols == 0 || rows == 0 || maxval == 0 || maxval > 65535) return false;
        const std::size_t bytes = cols * rows * 3 * (maxval > 255 ? 2 : 1);
        if (out.size() - at < bytes) return false;
        at += bytes;
    }
    return !out.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> job(data, size);
    try {
        decode::list_commands(job);
    } catch (const pixmap::Failure&) {
    }
    std::vector<std::uint8_t> images;
    try {
        pixmap::Output out(images);
        decode::write_images(job, out);
        out.flush();
    } catch (const pixmap::Failure&) {
        if (!images.empty()) __builtin_trap();
        return 0;
    }
    if (!complete_images(images)) __builtin_trap();
    return 0;
}
