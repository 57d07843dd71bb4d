#include "senddaemon/DnsClient.h"

#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

using namespace SendDaemon;

TEST(DnsClient, ServerSettingThatIsNoAddressIsRefusedBeforeAnyQuery)
{
    for (std::string server : {"dns.example.test", "127.0.0.1:port",
                               "127.0.0.1:", "127.0.0.1:70000", "[::1", "[::1]5353", "[::1]:"}) {
        std::vector<std::string> hosts;
        ClearLastErrorMessage();
        EXPECT_FALSE(CreateDnsClient(server)->Query("example.test", hosts)) << server;
        EXPECT_EQ(GetLastErrorMessage(), "Invalid DNS server address \"" + server +
                                             "\": an IP address is expected, optionally with "
                                             "a port");
    }
}
