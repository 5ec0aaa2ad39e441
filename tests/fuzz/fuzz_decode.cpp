// Fuzz target: any bytes as a job for pcldecode. Decoding and listing must
// refuse malformed jobs with a Failure and never read or write out of bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/raster_decoder.hpp"
#include "pixmap/failure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int null_fd = ::open("/dev/null", O_WRONLY);
    const std::span<const std::uint8_t> job(data, size);
    try {
        decode::list_commands(job);
    } catch (const pixmap::Failure&) {
    }
    try {
        pixmap::Output out(null_fd);
        decode::write_images(job, out);
        out.flush();
    } catch (const pixmap::Failure&) {
    }
    return 0;
}
