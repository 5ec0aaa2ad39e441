// Debian's cupsfilter running CUPS's real filters with this build's driver
// filter among them: a folder of links to the system's filters, the
// driver's filter and PPDs copied beside them (run as root, cupsfilter runs
// filters as the user lp, who may not reach a build in a private home),
// and the cups-files.conf that points cupsfilter at it. Where the package
// is installed, the system's filter of the same name gives way to the
// build's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace test_support {

class CupsFilters {
public:
    // Why the chain cannot run here (cupsfilter or cups-filters missing),
    // empty when it can.
    static std::string missing();

    CupsFilters(const std::filesystem::path& driver_filter, const std::filesystem::path& ppd_dir,
                const std::vector<std::string>& ppds);
    CupsFilters(const CupsFilters&) = delete;
    CupsFilters& operator=(const CupsFilters&) = delete;
    ~CupsFilters();

    // cupsfilter with `args` for the printer of `ppd` (one of the PPDs).
    RunResult cupsfilter(const std::vector<std::string>& args, const std::string& ppd) const;
    // A file of `bytes` in the folder, by its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace test_support
