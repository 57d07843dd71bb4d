#include "senddaemon/MxRecordEnumerator.h"

#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace SendDaemon;
using Hosts = std::vector<std::string>;

namespace {

// Answers from a table and counts the questions, so a test sees when the cache answered.
struct FakeDns {
    std::map<std::string, Hosts> answers; // domain as asked -> MX hosts
    std::vector<std::string> asked;
    std::vector<std::string> servers;
    bool throwOnQuery = false;

    struct Client : DnsClient {
        FakeDns& dns;
        explicit Client(FakeDns& owner) : dns(owner) {}
        bool Query(const std::string& domain, Hosts& hosts) override
        {
            if (dns.throwOnQuery)
                throw std::runtime_error("resolver exploded");
            dns.asked.push_back(domain);
            auto found = dns.answers.find(domain);
            if (found == dns.answers.end()) {
                SetLastErrorMessage("The domain \"%s\" does not exist", domain.c_str());
                return false;
            }
            hosts.insert(hosts.end(), found->second.begin(), found->second.end());
            return true;
        }
    };

    CMxRecordEnumerator::DnsClientFactory Factory()
    {
        return [this](const std::string& server) {
            servers.push_back(server);
            return std::make_unique<Client>(*this);
        };
    }
};

struct ManualTime {
    MxCache::TimePoint now{};
    MxCache::TimeSource Source()
    {
        return [this] { return now; };
    }
};

class MxRecordEnumeratorTest : public testing::Test {
protected:
    FakeDns dns;
    ManualTime time;
    MxCache cache{std::chrono::seconds(600), time.Source()};
    CMxRecordEnumerator enumerator{cache, dns.Factory()};

    Hosts Enumerate(const std::string& address, bool appendDomain = true)
    {
        Hosts hosts;
        EXPECT_TRUE(enumerator.Enumerate(address, "192.0.2.53", appendDomain, hosts))
            << GetLastErrorMessage();
        return hosts;
    }
};

} // namespace

TEST(GetAddressDomain, TakesWhatFollowsTheFirstAtSign)
{
    struct Case {
        const char* address;
        const char* domain;
    } cases[] = {
        {"ann@example.test", "example.test"},
        {"Ann Smith <ann@Mail.Example.TEST>", "Mail.Example.TEST"},
        {"\"Smith, Ann\" <ann@example.test>", "example.test"},
        {"ann@b@example.test", "b@example.test"},
    };
    for (const auto& item : cases) {
        std::string domain;
        EXPECT_TRUE(GetAddressDomain(item.address, domain)) << item.address;
        EXPECT_EQ(domain, item.domain) << item.address;
    }
}

TEST(GetAddressDomain, AddressWithoutDomainFails)
{
    for (std::string address : {"", "no-at-sign", "Ann <ann@>", "   "}) {
        std::string domain;
        ClearLastErrorMessage();
        EXPECT_FALSE(GetAddressDomain(address, domain)) << address;
        EXPECT_EQ(GetLastErrorMessage(), "Invalid email address: " + address);
    }
}

TEST_F(MxRecordEnumeratorTest, SecondLookupComesFromTheCacheWhateverTheCase)
{
    dns.answers["example.test"] = {"mx1.example.test", "mx2.example.test"};

    EXPECT_EQ(Enumerate("Ann <ann@example.test>"),
              (Hosts{"mx1.example.test", "mx2.example.test", "example.test"}));
    EXPECT_EQ(Enumerate("bob@EXAMPLE.Test"),
              (Hosts{"mx1.example.test", "mx2.example.test", "EXAMPLE.Test"}))
        << "the domain is appended once, as the caller spelled it";
    EXPECT_EQ(Enumerate("carol@example.test", false),
              (Hosts{"mx1.example.test", "mx2.example.test"}));
    EXPECT_EQ(dns.asked, (std::vector<std::string>{"example.test"}));
    EXPECT_EQ(dns.servers, (std::vector<std::string>{"192.0.2.53"}));
}

TEST_F(MxRecordEnumeratorTest, DomainThatIsItsOwnExchangeIsNotTriedTwice)
{
    dns.answers["example.test"] = {"Example.test", "backup.example.test"};
    EXPECT_EQ(Enumerate("ann@example.test"), (Hosts{"Example.test", "backup.example.test"}));
}

TEST_F(MxRecordEnumeratorTest, EmptyMxListIsCachedAndGivesTheDomainAlone)
{
    dns.answers["cname.test"] = {};
    EXPECT_EQ(Enumerate("ann@cname.test"), (Hosts{"cname.test"}));
    EXPECT_EQ(Enumerate("ann@cname.test"), (Hosts{"cname.test"}));
    EXPECT_EQ(dns.asked.size(), 1u);
}

TEST_F(MxRecordEnumeratorTest, FailedDomainIsAskedAgainEveryTime)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        Hosts hosts;
        ClearLastErrorMessage();
        EXPECT_FALSE(enumerator.Enumerate("ann@nowhere.test", "", true, hosts));
        EXPECT_EQ(GetLastErrorMessage(), "The domain \"nowhere.test\" does not exist");
        EXPECT_TRUE(hosts.empty());
    }
    EXPECT_EQ(dns.asked.size(), 2u);
}

TEST_F(MxRecordEnumeratorTest, EntryAnswersUntilTheTimeLimitPasses)
{
    dns.answers["example.test"] = {"old.example.test"};
    Enumerate("ann@example.test");

    dns.answers["example.test"] = {"new.example.test"};
    time.now += std::chrono::seconds(599);
    EXPECT_EQ(Enumerate("ann@example.test", false), (Hosts{"old.example.test"}));
    time.now += std::chrono::seconds(1);
    EXPECT_EQ(Enumerate("ann@example.test", false), (Hosts{"new.example.test"}));
    EXPECT_EQ(dns.asked.size(), 2u);
}

TEST_F(MxRecordEnumeratorTest, ClientExceptionBecomesTheLastError)
{
    dns.throwOnQuery = true;
    Hosts hosts;
    EXPECT_FALSE(enumerator.Enumerate("ann@example.test", "", true, hosts));
    EXPECT_EQ(GetLastErrorMessage(), "resolver exploded");
}

TEST(MxCache, ExpiredEntryMissesAndLeavesTheListAlone)
{
    ManualTime time;
    MxCache cache(std::chrono::seconds(10), time.Source());
    cache.Store("old.test", {"mx.old.test"});
    time.now += std::chrono::seconds(10);
    cache.Store("new.test", {"mx.new.test"});

    Hosts hosts{"left over"};
    EXPECT_FALSE(cache.Lookup("old.test", hosts));
    EXPECT_EQ(hosts, (Hosts{"left over"})) << "a miss leaves the list alone";
    EXPECT_TRUE(cache.Lookup("NEW.test", hosts));
    EXPECT_EQ(hosts, (Hosts{"mx.new.test"}));
}
