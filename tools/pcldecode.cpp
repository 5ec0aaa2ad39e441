// pcldecode: turns a PCL colour raster job back into the images it carries
// (raw PPMs on standard output, or PNG files, one a page), or into its
// sheets as a printer prints them (-s DPI), or lists its commands in words,
// so that a job can be checked without a printer.
//
//   pcldecode [-l|--list] [-s|--sheets DPI] [-p|--png PATTERN] [jobfile]
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/input.hpp"
#include "base/output.hpp"
#include "decode/images.hpp"
#include "decode/listing.hpp"
#include "decode/sheets.hpp"
#ifdef PCLDECODE_PNG
#include "decode/png_pages.hpp"
#endif

namespace {

#ifdef PCLDECODE_PNG
constexpr const char* kUsage = "[-l|--list] [-s|--sheets dpi] [-p|--png page-%d.png] [jobfile]";
#else
constexpr const char* kUsage = "[-l|--list] [-s|--sheets dpi] [jobfile]";
#endif

// A sheet's resolution: digits only, 10 to 600 dots per inch.
int sheet_dpi(const std::string& value) {
    int dpi = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || dpi > 600) base::fail_usage(kUsage);
        dpi = dpi * 10 + (c - '0');
    }
    if (dpi < 10 || dpi > 600) base::fail_usage(kUsage);
    return dpi;
}

std::vector<std::uint8_t> read_whole(base::Input& in) {
    std::vector<std::uint8_t> job;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = in.read(chunk, sizeof chunk)) > 0) job.insert(job.end(), chunk, chunk + got);
    return job;
}

void run(const std::vector<std::string>& args) {
    bool list = false;
    std::optional<int> sheets;
    std::optional<std::string> png;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-l" || a == "--list") {
            list = true;
        } else if ((a == "-s" || a == "--sheets") && i + 1 < args.size() && files.empty()) {
            sheets = sheet_dpi(args[++i]);
#ifdef PCLDECODE_PNG
        } else if ((a == "-p" || a == "--png") && i + 1 < args.size() && files.empty()) {
            png = args[++i];
#endif
        } else if (!a.empty() && a[0] == '-' && files.empty()) {
            base::fail_usage(kUsage);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() > 1 || (list && (png || sheets))) base::fail_usage(kUsage);
    base::Input in = files.empty() ? base::Input::standard_input() : base::Input::open_file(files[0]);
    const std::vector<std::uint8_t> job = read_whole(in);
    in.close();

#ifdef PCLDECODE_PNG
    if (png) {
        sheets ? decode::write_png_sheets(job, *sheets, *png) : decode::write_png_pages(job, *png);
        return;
    }
#endif
    // The job is checked whole before the first byte goes out.
    base::FdSink sink(STDOUT_FILENO);
    base::Output out(sink);
    if (list) {
        decode::list_commands(job, out);
    } else if (sheets) {
        decode::write_sheets(job, *sheets, out);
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
