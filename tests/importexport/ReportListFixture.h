// The report tests' list: one list in a scratch data folder of its own, with its lists file and
// message store, and local times in UTC so that report times read the same everywhere.
#pragma once

#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

class ReportListFixture : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }

    std::filesystem::path folder_ = testsupport::MakeScratchFolder("reports");
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
    DataLayer::CMailingList list_ = lists_.GetAt(lists_.Append(true));
};
