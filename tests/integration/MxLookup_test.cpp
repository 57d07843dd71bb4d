// MX lookups against a real DNS server: dnsmasq on a loopback port answering for ".test".
#include "senddaemon/DnsClient.h"
#include "senddaemon/MxCache.h"
#include "senddaemon/MxRecordEnumerator.h"

#include "support/DnsmasqServer.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <memory>

using namespace SendDaemon;
using testsupport::DnsmasqServer;
using Hosts = std::vector<std::string>;

namespace {

// Gives each test its own dnsmasq with a fixed set of names, and skips the test where dnsmasq is
// not installed. Two tests ask the DNS client directly through Query and check the order of the
// hosts and the error texts. The other two go through the enumerator, which takes an address,
// turns its domain into ASCII form, keeps answers in a cache and puts the domain itself after the
// exchanges.
class MxLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!DnsmasqServer::IsInstalled())
            GTEST_SKIP() << DnsmasqServer::kMissing;
        // The three exchanges of multi.test are listed out of preference order; dnsmasq answers
        // in an order of its own.
        dns = std::make_unique<DnsmasqServer>(std::vector<std::string>{
            "local=/test/", // names below .test that are not configured do not exist
            "mx-host=multi.test,mx-low.multi.test,30",
            "mx-host=multi.test,mx-high.multi.test,10",
            "mx-host=multi.test,mx-mid.multi.test,20",
            "host-record=nomx.test,127.0.0.1",
            "host-record=target.test,127.0.0.2",
            "cname=alias.test,target.test",
            "mx-host=nullmx.test,.,0",
            "mx-host=xn--bcher-kva.test,mx.xn--bcher-kva.test,10",
        });
    }

    // The last error is cleared first, so a query that succeeds leaves an empty text and not that
    // of an earlier query.
    bool Query(const std::string& domain, Hosts& hosts)
    {
        ClearLastErrorMessage();
        return CreateDnsClient(dns->Address())->Query(domain, hosts);
    }

    std::unique_ptr<DnsmasqServer> dns;
};

} // namespace

TEST_F(MxLookupTest, ExchangesComeBackInPreferenceOrder)
{
    Hosts hosts;
    ASSERT_TRUE(Query("multi.test", hosts)) << GetLastErrorMessage() << "\n" << dns->Log();
    EXPECT_EQ(hosts, (Hosts{"mx-high.multi.test", "mx-mid.multi.test", "mx-low.multi.test"}));
}

TEST_F(MxLookupTest, NamesWithoutExchangesAreToldApart)
{
    struct Case {
        const char* domain;
        bool succeeds;
        std::string error;
    } cases[] = {
        {"alias.test", true, ""}, // a CNAME and no MX behind it: the domain alone is tried
        {"nomx.test", false, "No MX records found"},
        {"nosuch.test", false, "The domain \"nosuch.test\" does not exist"},
        {"nullmx.test", false, "The domain \"nullmx.test\" accepts no mail (null MX record)"},
    };
    for (const auto& item : cases) {
        // A new list for each case, so a host left by one case cannot fail the next.
        Hosts hosts;
        EXPECT_EQ(Query(item.domain, hosts), item.succeeds) << item.domain << "\n" << dns->Log();
        EXPECT_EQ(GetLastErrorMessage(), item.error) << item.domain;
        EXPECT_TRUE(hosts.empty()) << item.domain;
    }
}

TEST_F(MxLookupTest, CacheAnswersWithoutTheServerUntilTheTimeLimit)
{
    // The cache reads this variable as its clock, so the test reaches the time limit by adding to
    // it, without waiting.
    MxCache::TimePoint now{};
    MxCache cache(std::chrono::minutes(5), [&now] { return now; });
    CMxRecordEnumerator enumerator(cache, &CreateDnsClient);
    const Hosts expected{"mx-high.multi.test", "mx-mid.multi.test", "mx-low.multi.test",
                         "multi.test"};

    Hosts hosts;
    ASSERT_TRUE(enumerator.Enumerate("Ann <ann@multi.test>", dns->Address(), true, hosts))
        << GetLastErrorMessage();
    EXPECT_EQ(hosts, expected);

    // With the server gone, a lookup can succeed only from the cache. One second before the limit,
    // at 4:59, the entry still answers.
    dns->Stop();
    now += std::chrono::minutes(5) - std::chrono::seconds(1);
    hosts.clear();
    ASSERT_TRUE(enumerator.Enumerate("bob@Multi.Test", dns->Address(), true, hosts))
        << GetLastErrorMessage();
    // The domain in other letter case finds the same entry, but the last host is spelled as in
    // this request, not as in the one that filled the cache.
    EXPECT_EQ(hosts, (Hosts{"mx-high.multi.test", "mx-mid.multi.test", "mx-low.multi.test",
                            "Multi.Test"}));

    // Now exactly five minutes have passed, and the entry no longer counts: the limit itself is
    // outside its life.
    now += std::chrono::seconds(1);
    hosts.clear();
    ClearLastErrorMessage();
    EXPECT_FALSE(enumerator.Enumerate("ann@multi.test", dns->Address(), true, hosts));
    // Position 0 means the text starts with this prefix; what follows it is left open.
    EXPECT_EQ(GetLastErrorMessage().rfind("MX lookup for \"multi.test\" failed: ", 0), 0u)
        << GetLastErrorMessage();
}

// DNS carries ASCII only: a domain written in another script is asked for in its ASCII form; one
// that has none fails for good.
TEST_F(MxLookupTest, ADomainInAnotherScriptIsLookedUpInAsciiForm)
{
    MxCache cache(std::chrono::minutes(5), [] { return MxCache::TimePoint{}; });
    CMxRecordEnumerator enumerator(cache, &CreateDnsClient);
    Hosts hosts;
    // The literal is split after \xBC because the c of "cher" is a hex digit and would be read as
    // part of the escape.
    ASSERT_TRUE(enumerator.Enumerate("Ann <ann@B\xC3\xBC" "cher.test>", dns->Address(), true, hosts))
        << GetLastErrorMessage() << "\n" << dns->Log();
    EXPECT_EQ(hosts, (Hosts{"mx.xn--bcher-kva.test", "xn--bcher-kva.test"}));

    hosts.clear();
    // The three bytes are U+FF45, a full-width e. It is refused, not turned into a plain e, and
    // the error quotes the address as it was written.
    EXPECT_FALSE(enumerator.Enumerate("ann@\xEF\xBD\x85xample.test", dns->Address(), true, hosts));
    EXPECT_EQ(GetLastErrorMessage(), "Failed for good: The domain of ann@\xEF\xBD\x85xample.test cannot "
                                     "be looked up: string contains a disallowed character");
    EXPECT_TRUE(hosts.empty());
}
