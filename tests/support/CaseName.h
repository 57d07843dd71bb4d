// The name GoogleTest shows for one row of a parameterised table: the row's `name` text with every
// character that a test name may not hold made "_".
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

struct CaseName {
    template <typename Row> std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    }
};

} // namespace testsupport
