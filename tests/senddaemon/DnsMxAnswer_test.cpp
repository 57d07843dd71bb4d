#include "senddaemon/DnsMxAnswer.h"

#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace SendDaemon;
using Bytes = std::vector<unsigned char>;
using Hosts = std::vector<std::string>;

namespace {

void PutName(Bytes& out, const std::string& name)
{
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        out.push_back(static_cast<unsigned char>(dot - start));
        out.insert(out.end(), name.begin() + start, name.begin() + dot);
        start = dot + 1;
    }
    out.push_back(0);
}

void Put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

struct Record {
    unsigned type;       // 15 MX, 5 CNAME
    unsigned preference; // MX only
    std::string target;  // exchange or canonical name; "" is the root
};

// A response to "MX <domain>?" with the given answer records.
Bytes Answer(const std::string& domain, const std::vector<Record>& records)
{
    Bytes out;
    for (unsigned field : {0x1234u, 0x8180u, 1u, unsigned(records.size()), 0u, 0u})
        Put16(out, field);
    PutName(out, domain);
    Put16(out, 15);
    Put16(out, 1);
    for (const auto& record : records) {
        PutName(out, domain);
        Put16(out, record.type);
        Put16(out, 1);
        Put16(out, 0);
        Put16(out, 300); // TTL
        Bytes data;
        if (record.type == 15)
            Put16(data, record.preference);
        PutName(data, record.target);
        Put16(out, unsigned(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

} // namespace

TEST(ReadMxAnswer, OrdersByPreferenceKeepingTheAnswerOrderOfEquals)
{
    Bytes answer = Answer("example.test", {{15, 20, "c.example.test"},
                                           {15, 10, "b.example.test"},
                                           {15, 20, "a.example.test"},
                                           {15, 5, "d.example.test"}});
    Hosts hosts;
    ASSERT_TRUE(ReadMxAnswer(answer.data(), answer.size(), "example.test", hosts))
        << GetLastErrorMessage();
    EXPECT_EQ(hosts,
              (Hosts{"d.example.test", "b.example.test", "c.example.test", "a.example.test"}));
}

TEST(ReadMxAnswer, RecordsOfOtherTypesOnlyGiveAnEmptyList)
{
    Bytes answer = Answer("alias.test", {{5, 0, "target.test"}});
    Hosts hosts;
    EXPECT_TRUE(ReadMxAnswer(answer.data(), answer.size(), "alias.test", hosts))
        << GetLastErrorMessage();
    EXPECT_TRUE(hosts.empty());
}

TEST(ReadMxAnswer, FailuresNameTheReason)
{
    Bytes valid = Answer("example.test", {{15, 10, "mx.example.test"}});
    Bytes truncated(valid.begin(), valid.end() - 7);
    Bytes noise(40, 0xff);
    struct Case {
        const char* name;
        Bytes answer;
        std::string error;
    } cases[] = {
        {"no records", Answer("example.test", {}), "No MX records found"},
        {"null MX", Answer("example.test", {{15, 0, ""}}),
         "The domain \"example.test\" accepts no mail (null MX record)"},
        {"shorter than a header", Bytes(5, 0),
         "The DNS server sent an unreadable answer for \"example.test\""},
        {"cut in a record", truncated,
         "The DNS server sent an unreadable answer for \"example.test\": "},
        {"noise", noise, "The DNS server sent an unreadable answer for \"example.test\": "},
    };
    for (const auto& item : cases) {
        Hosts hosts;
        ClearLastErrorMessage();
        EXPECT_FALSE(ReadMxAnswer(item.answer.data(), item.answer.size(), "example.test", hosts))
            << item.name;
        EXPECT_EQ(GetLastErrorMessage().substr(0, item.error.size()), item.error) << item.name;
        EXPECT_TRUE(hosts.empty()) << item.name;
    }
}
