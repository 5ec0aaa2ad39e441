/*
 * Runs a program in a child process and returns its exit status with whatever it wrote. For a
 * plain run, input and output sit in memory files, so the parent can wait for the child first and
 * read afterwards without a full pipe stalling either side. For a run ended by a signal, pipes
 * connect the two, and the parent polls them to decide when the signal is due. Both ways collect
 * standard error in a memory file, which is read once the child has been reaped.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace test_support {

namespace {

int memory_file(const char* name) {
    int fd = ::memfd_create(name, 0);
    if (fd < 0) throw std::runtime_error("memfd_create failed");
    return fd;
}

// Rewinds at the end because a descriptor duplicated into the child shares its file offset:
// without that, the program would start reading at the end and see empty input.
void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("write to memory file failed");
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
}

}  // namespace

// Needs a seekable descriptor to start from the beginning: the child's writes have moved the
// shared offset to the end of its output.
std::string read_descriptor(int fd) {
    std::string bytes;
    ::lseek(fd, 0, SEEK_SET);
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    int in = memory_file("stdin");
    pid_t feeder = -1;
    if (options.pipe_chunk > 0) {
        // A separate process writes the input a little at a time, so that
        // reads come back short as they do from a real pipeline.
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
        feeder = ::fork();
        if (feeder == 0) {
            ::close(ends[0]);
            // With 10 bytes of input and a chunk of 4, the writes are 4, 4 and 2 bytes.
            for (std::size_t at = 0; at < options.input.size(); at += options.pipe_chunk) {
                const std::size_t n = std::min(options.pipe_chunk, options.input.size() - at);
                if (::write(ends[1], options.input.data() + at, n) != static_cast<ssize_t>(n)) ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(in);
        ::close(ends[1]);
        in = ends[0];
    } else {
        write_all(in, options.input);
    }
    // The path is opened without O_CREAT, so it must already exist.
    int out = options.stdout_path.empty() ? memory_file("stdout") : ::open(options.stdout_path.c_str(), O_WRONLY);
    // With the read end closed before the program starts, its first write raises SIGPIPE; a
    // program that dies of it gets status 128 + 13 = 141.
    if (options.stdout_reader_gone) {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
        ::close(ends[0]);
        ::close(out);
        out = ends[1];
    }
    int err = memory_file("stderr");
    if (out < 0) throw std::runtime_error("cannot open " + options.stdout_path);

    // The pointers borrow from `program` and `args`, which outlive the fork; execv needs the null
    // at the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Closed only after the dup2 calls, which would otherwise fill descriptor 0 again.
        if (options.close_stdin) ::close(0);
        ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
        // Set in the child, so the limit holds for the program and not for the test process.
        if (options.address_space_limit > 0) {
            rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        // Status 126 means the user could not be changed, 127 that the program could not be
        // executed.
        if (options.user >= 0 && ::setuid(static_cast<uid_t>(options.user)) != 0) ::_exit(126);
        // putenv keeps the pointer instead of copying; the strings in `options` last until execv
        // takes over.
        for (const std::string& setting : options.environment) ::putenv(const_cast<char*>(setting.c_str()));
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The parent still holds the pipe's read end, so a feeder with input left would block on a
    // full pipe instead of failing; it is killed, then reaped.
    if (feeder > 0) {
        int feeder_status;
        ::kill(feeder, SIGKILL);  // the program may stop reading early
        ::waitpid(feeder, &feeder_status, 0);
    }
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (options.stdout_path.empty() && !options.stdout_reader_gone) result.out = read_descriptor(out);
    result.err = read_descriptor(err);
    ::close(in);
    ::close(out);
    ::close(err);
    return result;
}

// Close-on-exec keeps the parent's pipe ends out of the program, which would otherwise hold its
// own input open and never see its end. The dup2 copies on 0, 1 and 2 do not carry the flag. The
// caller owns both returned descriptors and must reap the pid; `err` stays the caller's.
PipedProcess start_piped(const std::string& program, const std::vector<std::string>& args, int err) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err, 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    return {pid, in[1], out[0]};
}

RunResult run_with_signal(const std::string& program, const std::vector<std::string>& args, const SignalRun& run) {
    const int err = memory_file("stderr");
    const PipedProcess child = start_piped(program, args, err);
    const pid_t pid = child.pid;
    // The input is written whole while the output is read as it comes (up
    // to `output_first`), so that neither side waits for the other.
    RunResult result;
    std::size_t written = 0;
    bool signalled = false;
    char chunk[65536];
    while (!signalled) {
        // poll ignores an entry whose descriptor is -1, which is how a finished direction is
        // switched off.
        pollfd fds[2] = {{child.from_output, POLLIN, 0},
                         {written < run.input.size() ? child.to_input : -1, POLLOUT, 0}};
        const bool want_output = result.out.size() < run.output_first;
        if (!want_output) fds[0].fd = -1;
        // Nothing is left to wait for, as with empty input and `output_first` 0; the signal
        // follows at once.
        if (fds[0].fd < 0 && fds[1].fd < 0) break;
        if (::poll(fds, 2, 10000) <= 0) break;  // a program that neither reads nor writes
        if ((fds[1].revents & (POLLOUT | POLLERR)) != 0) {
            const ssize_t n = ::write(child.to_input, run.input.data() + written,
                                      std::min<std::size_t>(65536, run.input.size() - written));
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        // A hangup is read too, so that the end of the output shows as 0 bytes and leaves the
        // loop.
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            // Capped at what is still missing: with `output_first` 10 and 7 bytes held, at most 3
            // are read, and the rest stays in the pipe.
            const ssize_t n =
                ::read(child.from_output, chunk, std::min(sizeof chunk, run.output_first - result.out.size()));
            if (n <= 0) break;
            result.out.append(chunk, static_cast<std::size_t>(n));
        }
        signalled = written == run.input.size() && result.out.size() >= run.output_first;
    }
    // Closed before the delay, so the program can meet the end of its input before the signal
    // comes.
    if (run.close_input) ::close(child.to_input);
    if (run.delay_ms > 0) ::usleep(static_cast<useconds_t>(run.delay_ms) * 1000);
    ::kill(pid, run.signal);
    if (!run.output_unread) {
        pollfd ready{child.from_output, POLLIN, 0};
        ssize_t n = 1;
        // Polling before each read bounds the wait to 10 seconds of silence, even if the program
        // never closes its output.
        while (n > 0 && ::poll(&ready, 1, 10000) == 1 && (n = ::read(child.from_output, chunk, sizeof chunk)) > 0) {
            result.out.append(chunk, static_cast<std::size_t>(n));
        }
    }
    int status = 0;
    bool ended = false;
    // 1000 rounds of 10 ms make the 10 seconds; WNOHANG returns 0 while the program still runs.
    for (int waited = 0; waited < 1000 && !ended; ++waited) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(10000);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // An input left open is closed only now, so that its end cannot be what stopped the program.
    if (!run.close_input) ::close(child.to_input);
    ::close(child.from_output);
    result.status = !ended ? kDidNotEnd : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = read_descriptor(err);
    ::close(err);
    return result;
}

std::string pclraster_path() { return PCLRASTER_PATH; }
std::string pcldecode_path() { return PCLDECODE_PATH; }

}  // namespace test_support
