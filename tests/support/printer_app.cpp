/*
 * Runs a print server as a child process out of a temporary folder, and drives it from outside as
 * its clients do. The constructor fixes the folder, the link's name and the port, so they stay the
 * same from one start() to the next, and the state and spool carry over. start() forks and polls
 * until the server answers; after that, sub-commands reach it over the control socket and ipptool
 * over the port. Results come back as files in the folder: printer output, log and state. pid_ is
 * above zero from the fork until kill() or stop() has collected the child.
 */
#include "support/printer_app.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// PAPPL's sub-commands leave what they allocate to the process's end, which
// LeakSanitizer (in the sanitized build) would call a failure.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// A port on the loopback address that nothing listens on just now.
int free_port() {
    // The address keeps port 0, which asks the kernel to choose a free one; getsockname() then
    // reads the choice back. The socket is closed before returning so that the server can bind the
    // port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// An accepted connection is enough; no request is sent.
bool answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell missing from
// empty.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The server's control socket, in its folder, given to the server and to
// every sub-command: never the one of an installed service or of another
// test's server.
fs::path socket_of(const fs::path& dir) { return dir / "control.sock"; }

std::string socket_option(const fs::path& dir) { return "--control-socket=" + socket_of(dir).string(); }

}  // namespace

AppServer::AppServer() {
    // A writable array, because mkdtemp() replaces the X's in place.
    char dir[] = "/tmp/pclraster-app-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "spool");
    // A name of its own: the name is the server's control socket's.
    static std::atomic<int> servers{0};
    // The process id separates test processes that run at once, the counter the servers within
    // one: the second server of process 4711 gets a name ending in -4711-2.
    program_ = dir_ / ("pclraster-printer-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(++servers));
    fs::create_symlink(PRINTER_APP_PATH, program_);
    port_ = free_port();
}

// The server is killed first, so that it cannot write into the folder during the removal. The
// error_code overload keeps a failed removal from throwing out of the destructor.
AppServer::~AppServer() {
    kill();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

// Call this only while no server runs: the new process id replaces pid_, the one handle on the
// child. When the wait runs out, the child is left running and pid_ still names it, so kill() or
// the destructor ends it.
bool AppServer::start() {
    std::vector<std::string> args = {
        program_.string(),
        socket_option(dir_),
        "server",
        "-o",
        "server-port=" + std::to_string(port_),
        "-o",
        "listen-hostname=localhost",
        "-o",
        "spool-directory=" + (dir_ / "spool").string(),
        "-o",
        "output-directory=" + (dir_ / "out").string(),
        "-o",
        "state-file=" + (dir_ / "state").string(),
        "-o",
        "log-file=" + (log_to_stderr_ ? std::string("-") : (dir_ / "log").string()),
        "-o",
        "log-level=info",
        "-o",
        "server-options=no-tls",
    };
    for (const std::string& option : options_) {
        args.push_back("-o");
        args.push_back(option);
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Ended with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Opened for appending, so the output of a restarted server follows that of the earlier
        // run.
        const int out = ::open((dir_ / "server.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::setenv("TMPDIR", dir_.c_str(), 1);
        ::putenv(const_cast<char*>(kNoLeakCheck));
        // execv() wants a null-terminated array of pointers. They point into the strings of
        // `args`, which must stay unchanged until the call.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Both the port and the sub-commands' socket answer.
    const fs::path socket = socket_of(dir_);
    // At most 200 rounds with 50 ms of sleep each, about 10 seconds.
    for (int i = 0; i < 200; ++i) {
        // A server that exits during startup, or a failed execv() (status 127), ends the wait at
        // once.
        if (!alive()) return false;
        if (answers(port_) && fs::exists(socket)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits for the child after the signal, so the process is gone on return and leaves no zombie.
// Resetting pid_ makes a second call do nothing. The `::` is needed here, as the member's name
// hides the system call.
void AppServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Polls ten times a second: 5 seconds are 50 tries, 100 ms apart. With no server to stop it
// returns true; with 0 seconds it goes from the signal straight to kill().
bool AppServer::stop(int signal, int seconds) {
    if (pid_ <= 0) return true;
    ::kill(pid_, signal);
    for (int tenths = 0; tenths < seconds * 10; ++tenths) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill();
    return false;
}

// With WNOHANG, waitpid() returns 0 only while the child has not ended.
bool AppServer::alive() const {
    if (pid_ <= 0) return false;
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
}

std::string AppServer::why() const { return read_file(dir_ / "server.out") + read_file(dir_ / "log"); }

std::string AppServer::printer_uri(const std::string& printer) const {
    return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + printer;
}

std::string AppServer::system_uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/system"; }

fs::path AppServer::socket_path() const { return socket_of(dir_); }

// The socket's path stands where a host name would, so its slashes must be escaped:
// /tmp/a/control.sock becomes %2Ftmp%2Fa%2Fcontrol.sock. No other character is escaped.
std::string AppServer::socket_printer_uri(const std::string& printer) const {
    std::string path;
    for (const char c : socket_path().string()) path += c == '/' ? "%2F" : std::string(1, c);
    return "ipp://" + path + "/ipp/print/" + printer;
}

// The socket option goes before the caller's arguments, in the same place as in start(), so the
// sub-command's name follows it.
RunResult AppServer::command(const std::vector<std::string>& args, int user) const {
    std::vector<std::string> with_socket = {socket_option(dir_)};
    with_socket.insert(with_socket.end(), args.begin(), args.end());
    RunOptions o;
    o.user = user;
    if (user >= 0) {
        // Another user runs a copy of the program under the server's name,
        // where anyone may (the build may be in a private folder).
        const fs::path anyone = dir_ / "anyone";
        const fs::path copy = anyone / program_.filename();
        std::error_code ignored;
        // The first call for another user makes the copy; later calls reuse it.
        if (!fs::exists(copy)) {
            fs::create_directories(anyone);
            fs::copy_file(PRINTER_APP_PATH, copy, ignored);
            fs::permissions(anyone, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
            fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        }
        o.environment = {"TMPDIR=" + dir_.string(), kNoLeakCheck};
        return run_program(copy.string(), with_socket, o);
    }
    o.environment = {"TMPDIR=" + dir_.string(), kNoLeakCheck};
    return run_program(program_.string(), with_socket, o);
}

// The folder's path is absolute, so the device URI has three slashes after "file:". output() later
// looks for the jobs' files in that folder.
bool AppServer::add_printer(const std::string& name, const std::string& driver) const {
    const RunResult r = command({"add", "-d", name, "-m", driver, "-v", "file://" + (dir_ / "out").string() + "/"});
    return r.status == 0;
}

// Compares the numbers as integers, so 10-report.prn is newer than 9-report.prn. The result is
// empty when no file matches.
std::string AppServer::output(const std::string& job_name) const {
    // NUMBER-NAME.prn: the last such job's.
    int newest = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir_ / "out", ignored)) {
        const std::string name = entry.path().filename().string();
        const std::size_t dash = name.find('-');
        // Split at the first dash, so a job name may contain dashes itself.
        if (dash == std::string::npos || name.substr(dash + 1) != job_name + ".prn") continue;
        // Everything before the dash must be digits: in 12-report.prn the first non-digit is at 2,
        // as is the dash.
        if (name.find_first_not_of("0123456789") != dash) continue;
        newest = std::max(newest, std::atoi(name.c_str()));
    }
    return newest == 0 ? "" : read_file(dir_ / "out" / (std::to_string(newest) + "-" + job_name + ".prn"));
}

std::string AppServer::log() const { return read_file(dir_ / "log"); }

std::string AppServer::state() const { return read_file(dir_ / "state"); }

RunResult ipptool(const AppServer& server, const std::string& test_text, const std::vector<std::string>& args,
                  const std::string& uri) {
    // Clients run on several threads at once: each request its own file.
    static std::atomic<int> count{0};
    const fs::path test = server.dir() / ("request-" + std::to_string(++count) + ".test");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // ipptool reads it.
    std::ofstream(test) << test_text;
    std::vector<std::string> all = {"-T", "60"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(uri);
    all.push_back(test.string());
    return run_program("/usr/bin/ipptool", all);
}

// ipptool fills in $uri and $user. `lines` follows the operation attributes, so ATTR lines in it
// belong to that group until it names another GROUP.
std::string ipp_test(const std::string& name, const std::string& operation, const std::string& lines) {
    return "{\n\tNAME \"" + name + "\"\n\tOPERATION " + operation +
           "\n"
           "\tGROUP operation-attributes-tag\n"
           "\tATTR charset attributes-charset utf-8\n"
           "\tATTR naturalLanguage attributes-natural-language en\n"
           "\tATTR uri printer-uri $uri\n"
           "\tATTR name requesting-user-name $user\n" +
           lines + "\n}\n";
}

// Three tests in a row: print, repeating while the server is busy; poll until job-state is above
// 6, which covers canceled (7), aborted (8) and completed (9); then require 9. The split lets the
// poll stop on a failed job too, and leaves the verdict to the last test.
std::string print_job_test(const std::string& job_name, const std::string& attributes) {
    const std::string job = "\tATTR integer job-id $job-id\n";
    return ipp_test("Print", "Print-Job",
                    "\tATTR name job-name \"" + job_name +
                        "\"\n"
                        "\tATTR mimeMediaType document-format $filetype\n"
                        "\tGROUP job-attributes-tag\n" +
                        attributes +
                        "\n\tFILE $filename\n"
                        "\tSTATUS successful-ok\n"
                        "\tSTATUS server-error-busy REPEAT-MATCH REPEAT-LIMIT 600\n"
                        "\tEXPECT job-id") +
           ipp_test("Wait for its end", "Get-Job-Attributes",
                    job +
                        "\tDELAY 0.1\n\tSTATUS successful-ok\n\tEXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH "
                        "REPEAT-LIMIT 3000") +
           ipp_test("Completed", "Get-Job-Attributes", job + "\tSTATUS successful-ok\n\tEXPECT job-state WITH-VALUE 9");
}

bool print_file(const AppServer& server, const std::string& printer, const std::string& file,
                const std::string& job_name, const std::string& attributes, std::string* report) {
    // -f supplies the $filename and $filetype that the request uses.
    const RunResult r =
        ipptool(server, print_job_test(job_name, attributes), {"-t", "-f", file}, server.printer_uri(printer));
    // Filled in on success and failure alike, so a test can show what ipptool said.
    if (report != nullptr) *report = r.out + r.err;
    return r.status == 0;
}

}  // namespace test_support
