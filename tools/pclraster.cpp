// Process entry of pclraster: one conversion from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "cli/convert.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    cli::ConsoleEvents events(stderr);
    return base::run_reporting_failures([&] { cli::run(args, events); }, events);
}
