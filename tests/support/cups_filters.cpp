/*
 * Builds a private CUPS directory under /tmp and runs the system's cupsfilter against it. The
 * constructor fills the directory and writes the configuration that names it, cupsfilter() and
 * write() then work inside it, and the destructor deletes it. missing() is static and can be asked
 * before an object is made.
 */
#include "support/cups_filters.hpp"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

namespace {
const fs::path kSystemFilters = "/usr/lib/cups/filter";
}  // namespace

std::string CupsFilters::missing() {
    if (::access("/usr/sbin/cupsfilter", X_OK) != 0 || !fs::exists(kSystemFilters / "imagetoraster") ||
        !fs::exists(kSystemFilters / "texttopdf")) {
        return "needs cupsfilter and cups-filters (Debian packages cups, cups-filters)";
    }
    return "";
}

CupsFilters::CupsFilters(const fs::path& driver_filter, const fs::path& ppd_dir, const std::vector<std::string>& ppds) {
    char dir[] = "/tmp/pclraster-cups-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = dir;
    // mkdtemp makes the directory with mode 0700; 0755 lets a filter running as another user reach
    // the files.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(root_ / "lib/filter");
    const fs::path name = driver_filter.filename();
    for (const auto& entry : fs::directory_iterator(kSystemFilters)) {
        // The name must stay free here, because copy_file below fails when its target exists.
        if (entry.path().filename() == name) continue;
        fs::create_symlink(entry.path(), root_ / "lib/filter" / entry.path().filename());
    }
    fs::copy_file(driver_filter, root_ / "lib/filter" / name);
    for (const std::string& ppd : ppds) fs::copy_file(ppd_dir / ppd, root_ / ppd);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // cupsfilter reads it.
    std::ofstream(root_ / "cups-files.conf")
        << "ServerBin " << (root_ / "lib").string() << "\nDataDir /usr/share/cups\n";
}

CupsFilters::~CupsFilters() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

RunResult CupsFilters::cupsfilter(const std::vector<std::string>& args, const std::string& ppd) const {
    std::vector<std::string> all = {"-c", (root_ / "cups-files.conf").string(), "-p", (root_ / ppd).string()};
    all.insert(all.end(), args.begin(), args.end());
    return run_program("/usr/sbin/cupsfilter", all);
}

std::string CupsFilters::write(const std::string& name, const std::string& bytes) const {
    const fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

}  // namespace test_support
