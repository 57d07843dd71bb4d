/*
 * Checks how the text of an address list is split into bare addresses and joined again. Commas and
 * semicolons both separate, display names and empty items are dropped, and the joined text has
 * semicolons without spaces.
 */
#include "datalayer/CAddressesInMem.h"

#include <gtest/gtest.h>

using DataLayer::CAddressesInMem;

namespace {

TEST(CAddressesInMemTest, ReadsTheBareAddressesOfAnAddressListText)
{
    CAddressesInMem addresses("Ann Smith <ann@example.org>, ; bob@example.org");
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0], "ann@example.org");
    EXPECT_EQ(addresses[1], "bob@example.org");
    EXPECT_EQ(addresses.ToText(), "ann@example.org;bob@example.org");
}

TEST(CAddressesInMemTest, TextOfEmptyAndSingleLists)
{
    CAddressesInMem addresses;
    EXPECT_EQ(addresses.ToText(), "");
    addresses.push_back("only@example.org");
    EXPECT_EQ(addresses.ToText(), "only@example.org");
    EXPECT_TRUE(CAddressesInMem(" , ;").empty());
}

} // namespace
