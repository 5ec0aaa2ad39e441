// Process entry of pclraster: one conversion from the command line.
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "driver/convert.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return base::run_reporting_failures("pclraster", [&] { driver::run(args); });
}
