// rastertopclraster: the CUPS filter that turns CUPS raster pages into a
// job for an HP PaintJet XL or a PCL 5c colour printer (filter.hpp).
//
//   rastertopclraster job-id user title copies options [file]
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "filter/filter.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return base::run_reporting_failures(
        "rastertopclraster", [&] { filter::run(args); }, base::ReportStyle::cups_filter);
}
