// The receiver both account types of POP3 share, over one PopConnection: its flavour (plain or
// TLS, the repair of doubled carriage returns, the form of trace copies) is set by the receiver
// classes that derive from it.
//
// The mailbox listing (STAT and UIDL) is read once per connection, at its first need, and kept
// until the next Connect or Configure; deletions do not change it, so the UIDs of messages
// deleted in this session are still listed when the session ends, and are forgotten only once
// the server has really deleted them. The account's known UIDs are read once per connection too.
#pragma once

#include "receivedaemon/AccountUids.h"
#include "receivedaemon/PopConnection.h"
#include "receivedaemon/PopMessageReceiver.h"

#include "utility/net/SocketLogger.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ReceiveDaemon::Implementation {

struct PopReceiverFlavour {
    bool secure = false; // TLS: from the first byte on port 995, else after STLS
    bool repairDoubledCarriageReturns = false;
    bool uidLineInTraceCopy = false; // a trace copy begins with "UID: <uid>\n"
    std::string cancelText;          // the failure of a cancelled operation; "" for the usual
};

class PopReceiver : public PopMessageReceiver {
public:
    static constexpr int kDefaultTimeout = 30;
    // The seconds a receiver waits for a reply when an account stores `stored`: 0 or less stands
    // for the default.
    static int EffectiveTimeout(int stored) { return stored > 0 ? stored : kDefaultTimeout; }
    static constexpr int kDefaultMaxMessageSize = 10240;

    bool Configure(const std::string& hostName, const std::string& login,
                   const std::string& password, int port, int timeout) override;
    bool ConfigureAccount(const std::string& hostName, const std::string& login,
                          const std::string& password, int port, int timeout,
                          const AccountUids& account) override;
    bool Connect() override;
    bool GetMessageCount(int& count) override;
    using PopMessageReceiver::RetrieveMessage;
    bool RetrieveMessage(int number, const std::filesystem::path& file,
                         const std::string& initialText, const HeadersFunction& headers) override;
    bool DeleteMessage(int number) override;
    bool IsMessageRead(int number) override;
    bool MarkMessageRead(int number) override;
    bool GetMessageSize(int number, std::int64_t& size) override;
    bool GetMessageUid(int number, std::string& uid) override;
    bool FindMessageNumber(const std::string& uid, int& number) override;
    bool GetMessageHeaders(int number, CMimeHeader& header) override;
    bool Disconnect() override;
    void SetTrace(bool on, const std::filesystem::path& folder) override;
    void SetMaxMessageSize(int kilobytes) override { maxKilobytes_ = kilobytes; }
    void SetProgressCallback(CancelQuery cancelled) override { cancel_ = std::move(cancelled); }
    void ClearProgressCallback() override { cancel_ = {}; }
    bool IsLastRetrievalCut() const override { return lastCut_; }

protected:
    explicit PopReceiver(PopReceiverFlavour flavour);

private:
    bool Fail(int code);
    bool Command(const std::string& command, std::string& reply);
    bool EnsureListing();
    bool ReadUidList(int count);
    bool EnsureKnownUids();
    bool ForgetUidsOffServer();
    bool Download(int number, const std::filesystem::path& file, const HeadersFunction& headers);
    // How many bytes the answer to RETR may take: the announced size with a margin, else the
    // size limit with one. False when asking ended the session.
    bool RetrievalBound(int number, std::uint64_t& bound);

    PopReceiverFlavour flavour_;
    PopConnection connection_;
    std::unique_ptr<Utility::SocketLogger> trace_ = std::make_unique<Utility::NullSocketLogger>();
    bool traceOn_ = false;
    std::filesystem::path traceFolder_;

    std::string hostName_;
    std::string login_;
    std::string password_;
    int port_ = 0;
    std::optional<AccountUids> account_;
    int maxKilobytes_ = kDefaultMaxMessageSize;
    CancelQuery cancel_;
    bool lastCut_ = false;

    // The listing of this connection: the count STAT gave, the UID of each number the server
    // listed (grown with the lines received, never sized by the count) and the number of each UID.
    bool listed_ = false;
    int listedCount_ = 0;
    std::unordered_map<int, std::string> serverUids_;
    std::unordered_map<std::string, int> numbers_;
    // The account's known UIDs, as of this connection.
    bool knownLoaded_ = false;
    std::unordered_set<std::string> knownUids_;
};

} // namespace ReceiveDaemon::Implementation
