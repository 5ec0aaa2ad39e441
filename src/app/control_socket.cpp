#include "app/control_socket.hpp"

#include <dlfcn.h>
#include <pappl/pappl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using ServerPath = char* (*)(const char*, uid_t, char*, std::size_t);

ServerPath pappls_server_path() {
    static const ServerPath found = reinterpret_cast<ServerPath>(dlsym(RTLD_NEXT, "_papplMainloopGetServerPath"));
    return found;
}

// Whether `uid` is the service's own user.
bool is_service_user(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    return getpwnam_r(app::kServiceUser, &entry, text.data(), text.size(), &found) == 0 && found != nullptr &&
           found->pw_uid == uid;
}

}  // namespace

std::string app::control_socket(const std::string& base, uid_t uid) {
    if (uid == 0 || is_service_user(uid)) return std::string(kSocketFolder) + "/" + base + ".sock";
    return std::string(papplGetTempDir()) + "/" + base + std::to_string(uid) + ".sock";
}

bool app::server_listens(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool listens = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return listens;
}

std::string app::control_socket_missing() {
    if (pappls_server_path() == nullptr) return "PAPPL's _papplMainloopGetServerPath is not found";
    if (dlsym(RTLD_DEFAULT, "_papplMainloopGetServerPath") == reinterpret_cast<void*>(pappls_server_path())) {
        return "the program does not export its own _papplMainloopGetServerPath: PAPPL would not call it";
    }
    return "";
}

// PAPPL's function, taken over (the program's definition comes before the
// library's); its name is PAPPL's.
extern "C" char* _papplMainloopGetServerPath(  // NOLINT(bugprone-reserved-identifier)
    const char* base_name, uid_t uid, char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "%s", app::control_socket(base_name, uid).c_str());
    return buffer;
}
