// pcldecode: turns a PCL colour raster job back into the images it carries
// (raw PPMs on standard output, or PNG files, one a page), or into its
// sheets as a printer prints them (-s DPI), or lists its commands in words,
// so that a job can be checked without a printer.
//
//   pcldecode [-l|--list] [-s|--sheets DPI] [-p|--png PATTERN] [jobfile]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/input.hpp"
#include "base/mapped_file.hpp"
#include "base/mapped_memory.hpp"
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

// The whole job, held once: a file's read straight into memory of its size
// (on whole pages, never filled first), a pipe's as it comes, its room
// doubled as it grows.
struct WholeJob {
    base::MappedMemory memory;
    std::size_t size = 0;
    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(memory.data()), size}; }
};

WholeJob read_whole(base::Input& in) {
    constexpr std::size_t kFirstRoom = std::size_t{1} << 20;
    WholeJob job;
    // A byte more than the file's size sees its end.
    const std::optional<std::uint64_t> file_size = in.bytes_left();
    job.memory = base::MappedMemory(file_size ? static_cast<std::size_t>(*file_size) + 1 : kFirstRoom,
                                    base::Message::no_memory);
    for (;;) {
        if (job.size == job.memory.size()) {
            base::MappedMemory more(2 * job.memory.size(), base::Message::no_memory);
            std::memcpy(more.data(), job.memory.data(), job.size);
            job.memory = std::move(more);
        }
        const std::size_t room = job.memory.size() - job.size;
        const std::size_t got = in.read(static_cast<std::uint8_t*>(job.memory.data()) + job.size, room);
        job.size += got;
        if (got < room) return job;
    }
}

// A job mapped from its file, given back as it is decoded.
class GivenBack final : public decode::JobProgress {
public:
    explicit GivenBack(base::MappedFile& file) : file_(file) {}
    void passed(std::size_t offset) override { file_.give_back_before(offset); }

private:
    base::MappedFile& file_;
};

// A job's file made shorter while it is mapped faults where the job is read
// past its new end: said, and the program stops (a signal handler can only
// write a fixed text).
void on_file_shrunk(int) {
    constexpr char kText[] = "pcldecode: the job's file changed while it was read\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    ::_exit(1);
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
    // A regular file is mapped, and what is decoded given back; a pipe's
    // job is held whole.
    std::optional<base::MappedFile> mapped = in.offset() == 0 ? base::MappedFile::whole(in.descriptor()) : std::nullopt;
    WholeJob whole;
    if (mapped) {
        struct sigaction shrunk {};
        shrunk.sa_handler = on_file_shrunk;
        ::sigaction(SIGBUS, &shrunk, nullptr);
    } else {
        whole = read_whole(in);
    }
    const std::span<const std::uint8_t> job = mapped ? mapped->bytes() : whole.bytes();
    in.close();  // a mapping outlives its descriptor
    std::optional<GivenBack> given_back;
    if (mapped) given_back.emplace(*mapped);
    decode::JobProgress* progress = given_back ? &*given_back : nullptr;

#ifdef PCLDECODE_PNG
    if (png) {
        sheets ? decode::write_png_sheets(job, *sheets, *png, progress) : decode::write_png_pages(job, *png, progress);
        return;
    }
#endif
    // The job is checked whole before the first byte goes out.
    base::FdSink sink(STDOUT_FILENO);
    base::Output out(sink);
    if (list) {
        decode::list_commands(job, out, progress);
    } else if (sheets) {
        decode::write_sheets(job, *sheets, out, progress);
    } else {
        decode::write_images(job, out, progress);
    }
    out.flush();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    base::ProgramEvents events("pcldecode", stderr);
    return base::run_reporting_failures([&] { run(args); }, events);
}
