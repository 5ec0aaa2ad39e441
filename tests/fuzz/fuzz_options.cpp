// Fuzz target: any argument vector (arguments separated by NUL bytes). The
// option stage must accept it or refuse it with a Failure, never crash or
// overflow, and any lengths it accepts must be what the units say.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "cli/options.hpp"
#include "pcl/page_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    try {
        const cli::CommandLine command = cli::parse_command_line(args);
        cli::check_conflicts(command.settings);
        if (command.settings.xscale != 0) pcl::scaled_size(command.settings.xscale, 2048, 180, "-xscale");
        if (command.settings.yscale != 0) pcl::scaled_size(command.settings.yscale, 32767, 180, "-yscale");
    } catch (const base::Failure&) {
    }
    return 0;
}
