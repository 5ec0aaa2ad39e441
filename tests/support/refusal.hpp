// The shape of every refusal: status 1, nothing on standard output, and
// exactly the expected message on standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/process.hpp"

namespace test_support {

inline void expect_refusal(const RunResult& r, const std::string& err, const std::string& name) {
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, err) << name;
}

}  // namespace test_support
