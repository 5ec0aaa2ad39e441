/*
 * Runs the PCL interpreter on a job in a temporary directory and measures what comes out. Both
 * printing functions write the job to a file, run the program and remove their files before
 * returning. print_at() parses the first page's PPM for its size and dark area, while
 * pages_printed() counts the page files.
 */
#include "support/interpreter.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/process.hpp"

namespace test_support {

bool interpreter_found() { return ::access(PCL_INTERPRETER_PATH, X_OK) == 0; }

Sheet print_at(const std::string& job, int dpi, std::string* printed) {
    char dir[] = "/tmp/pclraster-print-XXXXXX";
    const std::string root = ::mkdtemp(dir);
    std::ofstream(root + "/job.pcl", std::ios::binary) << job;
    const RunResult r =
        run_program(PCL_INTERPRETER_PATH, {"-dNOPAUSE", "-dBATCH", "-dLastPage=1", "-sDEVICE=ppmraw",
                                           "-r" + std::to_string(dpi), "-o", root + "/page.ppm", root + "/job.pcl"});
    std::ifstream in(root + "/page.ppm", std::ios::binary);
    const std::string ppm{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove((root + "/job.pcl").c_str());
    std::remove((root + "/page.ppm").c_str());
    ::rmdir(root.c_str());
    Sheet s;
    // A failed run returns the default Sheet, with size 0 and no box, and leaves *printed
    // untouched.
    if (r.status != 0) return s;
    // "P6", width, height, maxval, with comment lines between.
    std::size_t at = 2;
    int numbers[3] = {};
    for (int& n : numbers) {
        for (;;) {
            while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
            if (at < ppm.size() && ppm[at] == '#') {
                // This stops on the newline itself, which the whitespace loop then skips.
                at = ppm.find('\n', at);
                continue;
            }
            break;
        }
        n = std::atoi(ppm.c_str() + at);
        while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at]))) ++at;
    }
    // Exactly one whitespace byte ends the header. Skipping more could swallow samples whose
    // values look like whitespace.
    ++at;
    // The header is written afresh, which drops any comment lines.
    if (printed != nullptr)
        *printed = "P6\n" + std::to_string(numbers[0]) + " " + std::to_string(numbers[1]) + "\n255\n" + ppm.substr(at);
    s.cols = numbers[0];
    s.rows = numbers[1];
    for (int y = 0; y < s.rows; ++y) {
        for (int x = 0; x < s.cols; ++x) {
            const auto* px = reinterpret_cast<const unsigned char*>(ppm.data() + at + 3 * (y * s.cols + x));
            // A pixel is dark when its channels average 128 or less: pure red sums to 255 and
            // counts, a grey of 200 sums to 600 and does not.
            if (px[0] + px[1] + px[2] > 3 * 128) continue;
            if (s.left < 0 || x < s.left) s.left = x;
            if (x > s.right) s.right = x;
            // Rows come from the top down, so the first dark row is the top and the latest one the
            // bottom.
            if (s.top < 0) s.top = y;
            s.bottom = y;
        }
    }
    return s;
}

int pages_printed(const std::string& job) {
    char dir[] = "/tmp/pclraster-print-XXXXXX";
    const std::string root = ::mkdtemp(dir);
    std::ofstream(root + "/job.pcl", std::ios::binary) << job;
    run_program(PCL_INTERPRETER_PATH,
                {"-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r20", "-o", root + "/page-%d.ppm", root + "/job.pcl"});
    // Counting and deleting are one step: files are removed from number 1 up until one is absent,
    // which also empties the directory for rmdir.
    int pages = 0;
    while (std::remove((root + "/page-" + std::to_string(pages + 1) + ".ppm").c_str()) == 0) ++pages;
    std::remove((root + "/job.pcl").c_str());
    ::rmdir(root.c_str());
    return pages;
}

}  // namespace test_support
