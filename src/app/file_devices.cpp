#include "app/file_devices.hpp"

#include <cups/cups.h>
#include <pappl/pappl.h>
#include <sys/stat.h>

#include <cerrno>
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

// Whether a file: device is a folder.
bool is_folder(const char* device_uri) {
    const std::optional<std::string> path = file_path_of(device_uri);
    struct stat info {};
    return path && ::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

pappl_device_t* app::open_device(const char* device_uri, const char* name, pappl_deverror_cb_t err_cb,
                                 void* err_data, decltype(&papplDeviceOpen) next) {
    if (next == nullptr || device_uri == nullptr) return nullptr;
    if (const std::string why = device_refusal(device_uri); !why.empty()) {
        if (err_cb != nullptr) err_cb(why.c_str(), err_data);
        device_open_tried(job_printing(), why);
        return nullptr;
    }
    // A job's file in a folder has a name of its own: its number and its
    // name (PAPPL names it after the job alone, one job's over another's).
    std::string numbered;
    if (const int job = job_in_turn(); job != 0 && name != nullptr && is_folder(device_uri)) {
        numbered = std::to_string(job) + "-" + name;
        name = numbered.c_str();
    }
    pappl_device_t* device = next(device_uri, name, err_cb, err_data);
    device_open_tried(job_printing(),
                      device != nullptr ? "" : base::text_of(base::Message::device_unreachable, {device_uri}));
    return device;
}
