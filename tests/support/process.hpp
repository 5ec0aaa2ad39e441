// Runs a built program as a user would: arguments, standard input from bytes
// (or closed), standard output and standard error captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;                     // standard input bytes
    bool close_stdin = false;              // run with descriptor 0 closed
    std::size_t pipe_chunk = 0;            // feed the input through a pipe in chunks of this size
    std::string stdout_path;               // write standard output here instead (e.g. /dev/full)
    bool stdout_reader_gone = false;       // standard output a pipe that nobody reads, as SIGPIPE finds it
    long address_space_limit = 0;          // RLIMIT_AS in bytes, 0 for none
    int user = -1;                         // run as this user id (when root), -1 to stay
    std::vector<std::string> environment;  // NAME=value settings added to the environment
};

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// A program stopped by a signal, as a spooler or a user stops it: its input
// written to a pipe, which stays open (the program waits for more) unless
// `close_input`; the signal sent once `output_first` bytes of its output
// have come (or, for 0, once all the input is written), while nothing reads
// its output until then; the rest of its output read until it ends.
struct SignalRun {
    std::string input;
    bool close_input = false;
    std::size_t output_first = 0;
    int signal = 15;
    int delay_ms = 0;            // between the input's end (when it ends) and the signal
    bool output_unread = false;  // never read the output after the signal either
};
// The status of a program that had not ended 10 seconds after its signal
// (it was then killed).
inline constexpr int kDidNotEnd = -2;
RunResult run_with_signal(const std::string& program, const std::vector<std::string>& args, const SignalRun& run);

// A program started with pipes for its standard input and output (the
// other ends are `to_input` and `from_output`) and `err` as its standard
// error, as a shell starts it.
struct PipedProcess {
    pid_t pid = -1;
    int to_input = -1;
    int from_output = -1;
};
PipedProcess start_piped(const std::string& program, const std::vector<std::string>& args, int err);

// Everything in a file descriptor, from its start.
std::string read_descriptor(int fd);

// Paths of the programs under test, set by the build.
std::string pclraster_path();
std::string pcldecode_path();

}  // namespace test_support
