/*
 * Works out where the server's socket is, makes its folder, and checks who owns it and whether it
 * answers. The paths come from control_socket, which prefers the chosen path, then the system's
 * folder for a system user, then the runtime folder, then a private temporary one.
 * choose_control_socket has to run before the other calls, or they may answer with different
 * paths.
 */
#include "app/control_socket.hpp"

#include <pappl/pappl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {

// The service's own user, if the machine has one.
std::optional<uid_t> service_user() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    // A missing user is no error to getpwnam_r, which then returns 0 with `found` null, so both
    // are tested.
    if (getpwnam_r(app::kServiceUser, &entry, text.data(), text.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return found->pw_uid;
}

// An empty optional equals no uid, so on a machine without the service's user just root counts.
bool is_system_user(uid_t uid) { return uid == 0 || service_user() == uid; }

// The socket chosen on the command line: written once, before PAPPL's
// threads start, and only read after.
std::string& chosen() {
    static std::string path;
    return path;
}

// The user's runtime folder, where it is one: absolute, the user's own, and
// open to no one else (as the login manager makes it).
std::optional<std::string> runtime_folder(uid_t uid) {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    // The variable describes the caller's own session, so it says nothing about another uid.
    if (folder == nullptr || folder[0] != '/' || getuid() != uid) return std::nullopt;
    struct stat s {};
    // 0700 passes; 0750 leaves 050 under the mask and fails.
    if (stat(folder, &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != uid || (s.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return std::string(folder);
}

// A user's private folder in the temporary folder.
std::string private_folder(const std::string& base, uid_t uid) {
    return std::string(papplGetTempDir()) + "/" + base + "-" + std::to_string(uid);
}

}  // namespace

std::optional<std::string> app::take_control_socket(std::vector<std::string>& words) {
    constexpr std::string_view kOption = "--control-socket";
    std::optional<std::string> path;
    // No step here: after an erase the next word has moved to place i. Each occurrence is taken
    // out, and the last one wins.
    for (std::size_t i = 1; i < words.size();) {
        const std::string_view word = words[i];
        if (word == kOption && i + 1 < words.size()) {
            path = words[i + 1];
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if (word.starts_with(kOption) && word.size() > kOption.size() && word[kOption.size()] == '=') {
            // Copied before the erase, since `word` looks into the string that goes.
            path = std::string(word.substr(kOption.size() + 1));
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return path;
}

void app::choose_control_socket(const std::string& path) { chosen() = path; }

std::string app::control_socket(const std::string& base, uid_t uid) {
    if (!chosen().empty()) return chosen();
    if (is_system_user(uid)) return std::string(kSocketFolder) + "/" + base + ".sock";
    if (const auto folder = runtime_folder(uid)) return *folder + "/" + base + ".sock";
    return private_folder(base, uid) + "/" + base + ".sock";
}

bool app::make_socket_folder(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    if (folder == kSocketFolder) return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
    if (!chosen().empty() || folder.empty()) return true;  // the user's choice, or the runtime folder's
    // The runtime folder comes this way too: mkdir finds it there, and the checks below ask again
    // for what runtime_folder asked.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Made by the user, for the user alone: one that someone else made
    // first is not used.
    struct stat s {};
    // lstat does not follow a symbolic link, so a link under this name fails the folder test.
    if (lstat(folder.c_str(), &s) != 0) return false;
    if (!S_ISDIR(s.st_mode) || s.st_uid != getuid() || (s.st_mode & 077) != 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

std::string app::untrusted_owner(const std::string& path) {
    struct stat s {};
    if (lstat(path.c_str(), &s) != 0) return "";  // nothing there: nothing is sent
    const uid_t owner = s.st_uid;
    if (owner == getuid() || is_system_user(owner)) return "";
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(owner, &entry, text.data(), text.size(), &found) == 0 && found != nullptr) return found->pw_name;
    return "user " + std::to_string(owner);
}

bool app::server_listens(const std::string& path) {
    sockaddr_un address{};
    // The path must fit with its closing null: where sun_path has 108 bytes, 107 are the longest.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting is the whole test: a socket file whose server has gone refuses it.
    const bool listens = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return listens;
}

std::vector<std::string> app::client_sockets(const std::string& base) {
    std::vector<std::string> sockets = {control_socket(base, getuid())};
    // With a chosen path both calls give the same string, which is then tried once.
    if (getuid() != 0 && control_socket(base, 0) != sockets[0]) sockets.push_back(control_socket(base, 0));
    return sockets;
}

char* app::write_server_path(const char* base, uid_t uid, char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "%s", control_socket(base != nullptr ? base : "", uid).c_str());
    return buffer;
}
