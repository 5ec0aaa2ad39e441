// rastertopclraster: the CUPS filter that turns CUPS raster pages into a
// job for an HP PaintJet XL or a PCL 5c colour printer (filter.hpp).
//
//   rastertopclraster job-id user title copies options [file]
#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "filter/filter.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    filter::CupsEvents events(stderr);
    return base::run_reporting_failures([&] { filter::run(args, events); }, events);
}
