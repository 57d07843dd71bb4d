/*
 * Runs LinkWebServer against a scripted HTTP service on the local machine and checks both what it
 * sends and what it makes of the answers. ClickService hands out its replies in order and records
 * the request targets, so a test can compare the link or the error that comes out with the
 * requests that went in. A link without a remote id takes one request, which registers it; a link
 * with one takes two, an update and then a question for its clicks. The last test goes through
 * SynchronizeAndSave to see what a failure halfway leaves in the file.
 */
#include "clicktracking/LinkWebServer.h"

#include "mime/TransferEncodings.h"
#include "support/ScriptedServer.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>

using namespace LinkTracker;
using testsupport::ScriptedServer;

namespace {

// With silent set, status and body are not used: the request is read and no answer is written.
struct Reply {
    int status = 200;
    std::string body;
    bool silent = false;
};

// A click-tracking service on 127.0.0.1 that answers every request with the next scripted reply
// and keeps the request targets.
class ClickService {
public:
    explicit ClickService(std::vector<Reply> replies)
        : replies_(std::move(replies)), server_([this](ScriptedServer::Peer& peer) { Serve(peer); })
    {
    }
    std::string Address() const
    {
        return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/track.php";
    }
    std::vector<std::string> Targets()
    {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    std::string Received() { return server_.Received(); }

private:
    // Handles one connection, which carries one request; the reply's "Connection: close" makes the
    // client open another for its next request.
    void Serve(ScriptedServer::Peer& peer)
    {
        std::string requestLine = peer.ReadLine();
        // Skips the header lines up to the blank one, whose CR and LF make two characters.
        while (peer.ReadLine().size() > 2) {
        }
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            // The 4 is the length of "GET ", so "GET /track.php?s=on HTTP/1.1" is kept as
            // "/track.php?s=on".
            targets_.push_back(requestLine.substr(4, requestLine.rfind(" HTTP/") - 4));
            // The target was added just before, so the first request takes reply 0. A request
            // beyond the script makes at() throw.
            reply = replies_.at(targets_.size() - 1);
        }
        if (reply.silent) {
            peer.ReadLine(); // until the client gives up
            return;
        }
        peer.Write("HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                   std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                   reply.body);
        peer.Close();
    }

    std::mutex mutex_; // guards targets_
    std::vector<std::string> targets_;
    std::vector<Reply> replies_;
    // Declared last, so it is built after the mutex, targets and replies that its callback uses,
    // and destroyed before them.
    ScriptedServer server_;
};

// The default of 5 clicks differs from the counts the replies lead to, so a result that merely
// kept the old count is noticed.
CLink Link(std::string url, std::string remoteId, int clicks = 5)
{
    CLink link("name", std::move(url), 3, clicks);
    link.SetRemoteId(std::move(remoteId));
    return link;
}

// Turns "%0A" into a line feed. A percent sign without two characters after it is copied as it is,
// and so is a plus sign, which does not become a space. Two characters that do not start with a
// hex digit make stoi throw.
std::string PercentDecode(std::string_view text)
{
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else {
            decoded += text[at];
        }
    }
    return decoded;
}

const DownloadTimeouts kShortTimeouts{std::chrono::seconds(2), std::chrono::seconds(1),
                                      std::chrono::seconds(3)};

} // namespace

TEST(LinkWebServer, ReadsTheServicesReplies)
{
    // A case with an error expects an exception, and its expected remote id and clicks are then
    // not looked at.
    struct Case {
        const char* name;
        std::string remoteId; // of the link sent
        std::vector<Reply> replies;
        std::string expectedRemoteId;
        int expectedClicks;
        std::string error; // thrown instead
    };
    const std::string kTransport = "Error communicating with remote server.";
    // A click count is read after "OK" and any blanks, up to the first character that is no digit:
    // "OK \t42 clicks" gives 42, while "OKx" gives 0. A refused answer becomes the error text with
    // the white space at its end removed, control bytes and \xFF written as hex escapes, and
    // anything long cut to 300 characters and "...". The last body is 5 MB, past the 4 MB bound,
    // and so fails as a transport error.
    const Case cases[] = {
        {"registered", "", {{200, "OK  ab12 \n"}}, "ab12", 0, ""},
        {"clicks", "r9", {{200, "OK"}, {200, "OK17"}}, "r9", 17, ""},
        {"no digits", "r9", {{200, "OK"}, {200, "OK"}}, "r9", 0, ""},
        {"a letter first", "r9", {{200, "OK"}, {200, "OKx"}}, "r9", 0, ""},
        {"blanks before the digits", "r9", {{200, "OK"}, {200, "OK \t42 clicks"}}, "r9", 42, ""},
        {"lower case", "", {{200, "ok ab12\r\n"}}, "", 0, "ok ab12"},
        {"error page", "", {{200, "<html>Not found</html>"}}, "", 0, "<html>Not found</html>"},
        {"update refused", "r9", {{200, "FAILED"}}, "", 0, "FAILED"},
        {"no remote id", "", {{200, "OK   "}}, "", 0, "OK"},
        {"control bytes", "", {{200, "Refused:\x1B[2J\x07 try\r\nlater \xFF"}}, "", 0,
         "Refused:\\x1B[2J\\x07 try\\x0D\\x0Alater \\xFF"},
        {"an id with control bytes", "", {{200, "OK ab\x1B]0;x\x07"}}, "", 0,
         "OK ab\\x1B]0;x\\x07"},
        {"a remote id with other characters", "", {{200, "OK ab/../x"}}, "", 0, "OK ab/../x"},
        {"error status", "", {{503, "OK ab12"}}, "", 0, kTransport},
        {"a long page", "", {{200, std::string(5000, 'p')}}, "", 0, std::string(300, 'p') + "..."},
        {"an answer over the bound", "", {{200, "OK " + std::string(5 << 20, 'a')}}, "", 0,
         kTransport + " The answer is larger than 4 MB."},
    };
    // A new service for each case starts the script and the list of targets afresh.
    for (const Case& c : cases) {
        ClickService service(c.replies);
        int advanced = 0;
        LinkWebServer server(service.Address(), [&advanced] { ++advanced; }, kShortTimeouts);
        CLink sent = Link("https://example.com/", c.remoteId);
        try {
            CLink result = server.Synchronize(sent);
            // Reached only when nothing was thrown, so a case that expects an error fails here if
            // its answer was accepted.
            EXPECT_EQ(c.error, "") << c.name;
            EXPECT_EQ(result.GetRemoteId(), c.expectedRemoteId) << c.name;
            EXPECT_EQ(result.GetClicks(), c.expectedClicks) << c.name;
            EXPECT_EQ(result.GetImpressions(), 3) << c.name;
            EXPECT_EQ(advanced, 1) << c.name;
        } catch (const CZqkException& error) {
            EXPECT_EQ(error.GetMessage(), c.error) << c.name;
            EXPECT_EQ(advanced, 0) << c.name;
        }
        // An error ends the exchange at the first request: after a refused update the clicks are
        // not asked for.
        EXPECT_EQ(service.Targets().size(), c.error.empty() ? c.replies.size() : 1u) << c.name;
    }
}

TEST(LinkWebServer, SendsItsRequestsWhole)
{
    const std::string url = "https://shop.example.com/spring-sale/items?colour=blue&size=42&x=1+2";
    ASSERT_GT(url.size(), 54u);
    ClickService service({{200, "OK"}, {200, "OK1"}});
    // The progress callback may be empty, as it is here.
    LinkWebServer server(service.Address(), {}, kShortTimeouts);
    server.Synchronize(Link(url, "id-7_x"));

    std::vector<std::string> targets = service.Targets();
    ASSERT_EQ(targets.size(), 2u);
    const std::string prefix = "/track.php?u=BASE64";
    ASSERT_TRUE(targets[0].starts_with(prefix)) << targets[0];
    // Base64 has no ampersand and the URL's own are inside the encoded text, so the first "&i=" is
    // where the request's id begins.
    std::string::size_type idAt = targets[0].find("&i=");
    ASSERT_NE(idAt, std::string::npos);
    std::string encoded = PercentDecode(targets[0].substr(prefix.size(), idAt - prefix.size()));
    EXPECT_NE(encoded.find('\n'), std::string::npos) << "the encoder's line feed travels along";
    ByteVector decoded = Base64Decode(encoded);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), url);
    EXPECT_EQ(targets[0].substr(idAt), "&i=id-7_x");
    EXPECT_EQ(targets[1], "/track.php?s=on&i=id-7_x");
    EXPECT_NE(service.Received().find("User-Agent: QuellanClickTracking\r\n"), std::string::npos);
}

TEST(LinkWebServer, ASilentServiceEndsInTheTimeOut)
{
    ClickService service({{200, "", true}});
    LinkWebServer server(service.Address(), {}, kShortTimeouts);
    auto started = std::chrono::steady_clock::now();
    try {
        server.Synchronize(Link("https://example.com/", ""));
        FAIL() << "a reply from a silent server";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error communicating with remote server.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(9))
        << "the client gave up before the server did";
}

TEST(LinkWebServer, WithoutAnAddressRefreshSaysSo)
{
    // An empty address is accepted by the constructor, which stands outside the try; the complaint
    // comes from Synchronize.
    LinkWebServer server("", {});
    try {
        server.Synchronize(Link("https://example.com/", ""));
        FAIL();
    } catch (const CZqkException& error) {
        EXPECT_NE(error.GetMessage().find("No address of the click-tracking service"),
                  std::string::npos);
    }
}

// The link registered before the failure keeps its remote id in the file, so the next refresh
// does not register it a second time.
TEST(LinkWebServer, AFailedRefreshSavesTheLinksSynchronisedBeforeIt)
{
    // The first reply registers the first link, and "busy" then fails the second.
    ClickService service({{200, "OK first"}, {200, "busy"}});
    LinkWebServer server(service.Address(), {}, kShortTimeouts);
    CLinkCollection links;
    links.AddLink(Link("https://1/", ""));
    links.AddLink(Link("https://2/", "", 9));
    CLinkTracker tracker;
    tracker.SetLinks(links);
    std::filesystem::path file = testsupport::DataFolder() / "LinkTracker.dat";
    try {
        // The error still reaches the caller after the file is written, so both the message and
        // the saved links can be checked.
        SynchronizeAndSave(tracker, server, file);
        FAIL();
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "busy");
    }
    CLinkCollection saved;
    saved.Load(file);
    ASSERT_EQ(saved.GetCount(), 2);
    EXPECT_EQ(saved.GetLink(0).GetRemoteId(), "first");
    // The link that failed is saved just as it was, with its 9 clicks and no remote id, so a later
    // refresh can try it again.
    EXPECT_EQ(saved.GetLink(1), links.GetLink(1));
}
