#include "app/file_devices.hpp"

#include <cups/cups.h>
#include <pappl/pappl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "app/advertising.hpp"
#include "app/device_reach.hpp"
#include "app/job_gate.hpp"
#include "base/failure.hpp"

namespace {

// The output folder with its links resolved; set once, as the server
// starts, before any printer is made.
struct OutputFolder {
    std::mutex lock;
    std::string path;
};

OutputFolder& output_folder() {
    static OutputFolder folder;
    return folder;
}

// `path` with its links resolved; a path not there yet, its folder's.
std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) != nullptr) return real;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (::realpath(folder.c_str(), real) == nullptr) return "";
    return std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + name;
}

// The path of a file: device (without its options, such as ?ext=); none
// for another device, or an address that does not parse.
std::optional<std::string> file_path_of(const std::string& device_uri) {
    if (!device_uri.starts_with("file:")) return std::nullopt;
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
        return std::nullopt;
    }
    std::string path = resource;
    if (const std::size_t options = path.find('?'); options != std::string::npos) path.resize(options);
    return path;
}

}  // namespace

bool app::set_output_folder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    OutputFolder& f = output_folder();
    const std::lock_guard lock(f.lock);
    f.path = resolved(folder);
    return !f.path.empty();
}

std::string app::device_refusal(const std::string& device_uri) {
    if (device_uri.starts_with("dnssd:") && advertises_nowhere()) {
        return base::text_of(base::Message::device_dnssd_loopback);
    }
    if (!device_uri.starts_with("file:")) return "";
    const std::optional<std::string> file = file_path_of(device_uri);
    if (!file) return "the device '" + device_uri + "' is no file: address";
    const std::string& path = *file;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) return "";
    OutputFolder& f = output_folder();
    std::string folder;
    {
        const std::lock_guard lock(f.lock);
        folder = f.path;
    }
    const std::string real = resolved(path);
    if (!folder.empty() && !real.empty() && (real == folder || real.starts_with(folder + "/"))) return "";
    return base::text_of(base::Message::device_outside, {folder.empty() ? std::string("(none is set)") : folder, path});
}

namespace {

// A job's file name in a folder: its number and its name, as PAPPL writes
// names (no control or 8-bit characters, no slash), short enough for the
// file system with room for a count that keeps it unique.
std::string job_file_name(int job, const std::string& name, const std::string& ext) {
    std::string file = std::to_string(job);
    file += '-';
    file += name;
    for (char& c : file) {
        const auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 0x7f || (u & 0x80) != 0 || c == '/') c = '_';
    }
    constexpr std::size_t kRoom = NAME_MAX - 4;  // for "-NNN"
    if (file.size() + 1 + ext.size() > kRoom) file.resize(kRoom - 1 - ext.size());
    return file;
}

// The extension of a folder device's files (its ?ext= option), PAPPL's
// "prn" unless given.
std::string extension_of(const std::string& device_uri) {
    const std::size_t at = device_uri.find("?ext=");
    if (at == std::string::npos) return "prn";
    std::string ext = device_uri.substr(at + 5);
    ext.resize(std::min(ext.find_first_of("&/"), ext.size()));
    return ext.empty() ? "prn" : ext;
}

// The job's file in `folder`, made for it alone (a name no file or link
// has, its count added when one has), open for writing; -1 with errno set
// when it cannot be made.
int make_job_file(const std::string& folder, const std::string& base, const std::string& ext) {
    for (int n = 1; n < 1000; ++n) {
        std::string path = folder;
        path += '/';
        path += base;
        if (n > 1) path += '-' + std::to_string(n);
        path += '.';
        path += ext;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

pappl_device_t* app::open_device(const char* device_uri, const char* name, pappl_deverror_cb_t err_cb,
                                 void* err_data, decltype(&papplDeviceOpen) next) {
    if (next == nullptr || device_uri == nullptr) return nullptr;
    pappl_job_t* job = job_printing();
    // A device the job cannot use, which waiting does not mend: the job ends
    // aborted with the reason (its callbacks refuse it, device_reach.hpp)
    // on a device that takes nothing, and the printer goes on.
    const auto unusable = [&](const std::string& why) -> pappl_device_t* {
        if (err_cb != nullptr) err_cb(why.c_str(), err_data);
        if (job == nullptr) return nullptr;
        device_unusable(job, why);
        return next("file:///dev/null", name, err_cb, err_data);
    };
    if (const std::string why = device_refusal(device_uri); !why.empty()) return unusable(why);
    const std::optional<std::string> path = file_path_of(device_uri);
    struct stat info {};
    if (!path || (::stat(path->c_str(), &info) == 0 && S_ISCHR(info.st_mode))) {
        // A network or USB printer, or a printer port: one that cannot be
        // reached now may be later.
        pappl_device_t* device = next(device_uri, name, err_cb, err_data);
        device_open_tried(job, device != nullptr ? "" : base::text_of(base::Message::device_unreachable, {device_uri}));
        return device;
    }
    // A file or a folder in the output folder: opened here, without
    // following a link, and handed to PAPPL as the open file. A folder
    // holds jobs alone (PAPPL would leave a file of identify's there).
    const bool there = ::stat(path->c_str(), &info) == 0;
    if (there && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        return unusable(base::text_of(base::Message::device_not_file, {*path}));
    }
    const bool folder = there && S_ISDIR(info.st_mode);
    if (folder && job == nullptr) return next("file:///dev/null", name, err_cb, err_data);
    const int fd = folder ? make_job_file(*path, job_file_name(papplJobGetID(job), name != nullptr ? name : "job",
                                                               extension_of(device_uri)),
                                          extension_of(device_uri))
                          : ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                   0666);
    if (fd < 0) return unusable(base::text_of(base::Message::device_file, {*path, base::system_reason(errno)}));
    pappl_device_t* device = next(("file:///proc/self/fd/" + std::to_string(fd)).c_str(), name, err_cb, err_data);
    ::close(fd);
    device_open_tried(job, device != nullptr ? "" : base::text_of(base::Message::device_unreachable, {device_uri}));
    return device;
}
