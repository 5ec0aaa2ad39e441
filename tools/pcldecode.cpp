// pcldecode: turns a PCL colour raster job back into the image it carries
// (a raw PPM on standard output), or lists its commands in words, so that a
// job can be checked without a printer.
//
//   pcldecode [-l|--list] [jobfile]
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/input.hpp"
#include "base/output.hpp"
#include "decode/images.hpp"
#include "decode/listing.hpp"

namespace {

constexpr const char* kUsage = "[-l|--list] [jobfile]";

std::vector<std::uint8_t> read_whole(base::Input& in) {
    std::vector<std::uint8_t> job;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = in.read(chunk, sizeof chunk)) > 0) job.insert(job.end(), chunk, chunk + got);
    return job;
}

void run(const std::vector<std::string>& args) {
    bool list = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "-l" || a == "--list") {
            list = true;
        } else if (!a.empty() && a[0] == '-' && files.empty()) {
            base::fail_usage(kUsage);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() > 1) base::fail_usage(kUsage);
    base::Input in = files.empty() ? base::Input::standard_input() : base::Input::open_file(files[0]);
    const std::vector<std::uint8_t> job = read_whole(in);
    in.close();

    // The job is checked whole before the first byte goes out.
    base::FdSink sink(STDOUT_FILENO);
    base::Output out(sink);
    if (list) {
        decode::list_commands(job, out);
    } else {
        decode::write_images(job, out);
    }
    out.flush();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    base::ProgramEvents events("pcldecode", stderr);
    return base::run_reporting_failures([&] { run(args); }, events);
}
