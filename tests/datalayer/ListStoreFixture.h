// A lists folder with a real template store (messages.db3 through the engine's repository), for
// the tests of the records that keep messages: rules, follow-ups and lists.
#pragma once

#include "datalayer/SqliteTemplateMapper.h"
#include "engine/TemplateRepository.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace datalayertest {

class ListStoreFixture : public testing::Test {
protected:
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("lists");
    TemplateRepository templates_{folder_ / "messages.db3"};

    // Whether the store holds a row for the URI (without making one, as a read would).
    bool TemplateExists(const std::string& uri)
    {
        SqliteTemplateMapper mapper(folder_ / "messages.db3", nullptr);
        return mapper.Exists(uri);
    }

    std::string TemplateBody(const std::string& uri)
    {
        return templates_.OpenTemplate(uri)->GetMessage().GetPlainText();
    }

    void PutTemplateBody(const std::string& uri, const std::string& body)
    {
        CMessage message;
        message.SetBody(body, false);
        auto stored = templates_.OpenTemplate(uri);
        stored->SetMessage(message);
        stored->Save();
    }

    // The names of the files in the folder other than the template store's.
    std::set<std::string> FileNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("messages.db3", 0) != 0)
                names.insert(name);
        }
        return names;
    }
};

} // namespace datalayertest
