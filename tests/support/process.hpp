// Runs a built program as a user would: arguments, standard input from bytes
// (or closed), standard output and standard error captured.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;                // standard input bytes
    bool close_stdin = false;         // run with descriptor 0 closed
    std::size_t pipe_chunk = 0;       // feed the input through a pipe in chunks of this size
    std::string stdout_path;          // write standard output here instead (e.g. /dev/full)
    bool stdout_reader_gone = false;  // standard output a pipe that nobody reads, as SIGPIPE finds it
    long address_space_limit = 0;     // RLIMIT_AS in bytes, 0 for none
    int user = -1;                    // run as this user id (when root), -1 to stay
};

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Everything in a file descriptor, from its start.
std::string read_descriptor(int fd);

// Paths of the programs under test, set by the build.
std::string pclraster_path();
std::string pcldecode_path();

}  // namespace test_support
