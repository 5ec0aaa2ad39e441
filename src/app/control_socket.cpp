#include "app/control_socket.hpp"

#include <pappl/pappl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/takeovers.hpp"

namespace {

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

std::string app::control_socket_missing() { return takeovers_missing({"_papplMainloopGetServerPath"}); }

// PAPPL's function, taken over (the program's definition comes before the
// library's); its name is PAPPL's.
extern "C" char* _papplMainloopGetServerPath(  // NOLINT(bugprone-reserved-identifier)
    const char* base_name, uid_t uid, char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "%s", app::control_socket(base_name, uid).c_str());
    return buffer;
}
