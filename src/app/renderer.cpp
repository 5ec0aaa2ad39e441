/*
 * Starts the renderer as a child process under resource limits and turns the way it ended into a
 * return or a failure. The constructor forks and starts a watcher thread; the caller then reads
 * the pipe, calls page_read() as pages come, and calls finish() last. The pipe should be read to
 * its end or closed before finish(), which only waits: a child blocked on a full pipe would not
 * exit by itself. The watcher and finish() share done_, guarded by the lock, and stopped_for_,
 * which tells a requested stop from a failure.
 */
#include "app/renderer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/failure.hpp"

namespace app {

namespace {

// `program` found on PATH, as a shell finds it; empty when it is not there.
std::string on_path(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    // With "/a:/b" the folders end at 2 and 5; at then becomes 6, past the size, which ends the
    // loop.
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', at), folders.size());
        std::string candidate = folders.substr(at, colon - at) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = colon + 1;
    }
    return "";
}

rlim_t seconds(int n) { return static_cast<rlim_t>(n > 0 ? n : 1); }

}  // namespace

Renderer::Renderer(const std::vector<std::string>& argv, int stderr_fd, const RenderLimits& limits,
                   StopCheck should_stop)
    : limits_(limits) {
    const std::string program = on_path(argv.at(0));
    if (program.empty()) base::fail(base::Message::renderer_failed, {"cannot find " + argv[0]});
    // Built before the fork, since allocating in the child of a threaded program could deadlock.
    // The pointers borrow argv's strings.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) base::fail(base::Message::renderer_failed, {base::system_reason(errno)});
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const rlimit memory{static_cast<rlim_t>(limits.memory_mb) << 20, static_cast<rlim_t>(limits.memory_mb) << 20};
    // Only the soft limit is finite: reaching it sends SIGXCPU, which finish() recognises, and
    // page_read() can still raise it.
    const rlimit cpu{seconds(limits.page_seconds), RLIM_INFINITY};
    const rlimit no_core{0, 0};
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child, until it runs the renderer: calls that are safe in a
        // child of a program with threads.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the server ended already
        ::setrlimit(RLIMIT_AS, &memory);
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (null_input < 0 || ::dup2(null_input, STDIN_FILENO) < 0 || ::dup2(fds[1], STDOUT_FILENO) < 0 ||
            ::dup2(stderr_fd, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        ::execv(program.c_str(), args.data());
        ::_exit(127);
    }
    // Kept now, as the close calls below may overwrite errno.
    const int error = errno;
    // While the parent held the pipe's write end, a reader would never see the end of the output.
    if (null_input >= 0) ::close(null_input);
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        base::fail(base::Message::renderer_failed, {"cannot run " + argv[0] + ": " + base::system_reason(error)});
    }
    ::setpgid(pid_, pid_);  // as the child does, whichever comes first
    output_ = fds[0];
    watcher_ = std::thread([this, check = std::move(should_stop)] { watch(check); });
}

Renderer::~Renderer() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    {
        // Set under the lock, so that the watcher cannot miss the change between testing done_ and
        // going to sleep.
        const std::lock_guard lock(lock_);
        done_ = true;
    }
    ended_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

void Renderer::watch(const StopCheck& should_stop) {
    std::unique_lock lock(lock_);
    while (!ended_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
        const RenderStop why = should_stop ? should_stop() : RenderStop::none;
        if (why != RenderStop::none) {
            // Recorded before the kill, so that finish() finds the reason once the child is gone.
            stopped_for_ = why;
            ::kill(-pid_, SIGKILL);
            return;
        }
    }
}

void Renderer::page_read() {
    ++pages_;
    // The kernel counts processor time over the whole process, so the limit is a running total: at
    // 60 seconds a page, the first page read raises it from 60 to 120.
    const rlimit cpu{seconds(limits_.page_seconds) * static_cast<rlim_t>(pages_ + 1), RLIM_INFINITY};
    ::prlimit(pid_, RLIMIT_CPU, &cpu, nullptr);
}

void Renderer::finish(const std::string& last_words) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    {
        const std::lock_guard lock(lock_);
        done_ = true;
    }
    ended_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    // Asked before the exit status, where a requested stop would show only as SIGKILL.
    if (stopped_for_ == RenderStop::cancelled) base::fail(base::Message::cancelled);
    if (stopped_for_ == RenderStop::server_stopped) base::fail(base::Message::renderer_server_stopped);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        base::fail(base::Message::renderer_page_time, {std::to_string(limits_.page_seconds)});
    }
    // Going over the address space limit makes allocations fail and sends no signal of its own, so
    // the renderer's words are searched for it.
    if (last_words.find("VMerror") != std::string::npos || last_words.find("out of memory") != std::string::npos) {
        base::fail(base::Message::renderer_memory, {std::to_string(limits_.memory_mb)});
    }
    const std::string why = !last_words.empty()    ? last_words
                            : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                  : "exit status " + std::to_string(WEXITSTATUS(status));
    base::fail(base::Message::renderer_failed, {why});
}

}  // namespace app
