#include "receivedaemon/PopReceiver.h"

#include "receivedaemon/DoubledCarriageReturns.h"
#include "receivedaemon/PopMessageDownload.h"
#include "receivedaemon/ReceivedTraceCopy.h"

#include "mime/MimeHeader.h"
#include "utility/files/Folders.h"
#include "utility/files/TextFile.h"
#include "utility/log/Log.h"
#include "utility/net/ClientCodes.h"
#include "utility/runtime/LastError.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <fstream>

namespace ReceiveDaemon::Implementation {

namespace ClientCode = Utility::ClientCode;

namespace {

constexpr const char* invalidNumberText = "Invalid message number";
constexpr const char* noUidText = "Unable to return message UID.";
constexpr const char* invalidFormatText = "Invalid response format";
// A UIDL line: a message number, a blank, a UID of up to 70 characters, the line end; with room
// for servers that pad.
constexpr std::uint64_t longestUidlLine = 128;
// Room beyond a computed bound for a server's slightly different count of line ends.
constexpr std::uint64_t answerMargin = 64 * 1024;
// The header part TOP 0 returns; no header of real mail comes near it.
constexpr std::uint64_t longestHeader = 16 * 1024 * 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "<number> <uid>"; false for a line without a number or without a UID.
bool ParseUidlLine(std::string_view line, int& number, std::string& uid)
{
    line = Trimmed(line);
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    if (error != std::errc() || end == line.data())
        return false;
    uid = Trimmed(line.substr(static_cast<std::size_t>(end - line.data())));
    return !uid.empty();
}

// The two numbers of a "+OK" reply such as "2 320" of STAT or "1 120" of LIST.
bool ParseNumbers(const std::string& reply, std::int64_t& first, std::int64_t& second)
{
    std::string_view text = Trimmed(reply);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), first);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    text = Trimmed(text);
    return std::from_chars(text.data(), text.data() + text.size(), second).ec == std::errc();
}

} // namespace

PopReceiver::PopReceiver(PopReceiverFlavour flavour) : flavour_(std::move(flavour))
{
    connection_.SetTrace(trace_.get());
    connection_.SetCancelCheck([this] { return cancel_ && cancel_(); });
}

// The code's text and the server's last line, which usually says more.
bool PopReceiver::Fail(int code)
{
    if (code == ClientCode::Aborted && !flavour_.cancelText.empty()) {
        SetLastErrorText(flavour_.cancelText);
        return false;
    }
    std::string text = Utility::ClientCodeText(code);
    if (!connection_.LastReply().empty())
        text += " Server response: " + connection_.LastReply();
    SetLastErrorText(std::move(text));
    return false;
}

bool PopReceiver::Command(const std::string& command, std::string& reply)
{
    if (int code = connection_.Command(command, reply))
        return Fail(code);
    return true;
}

bool PopReceiver::Configure(const std::string& hostName, const std::string& login,
                            const std::string& password, int port, int timeout)
{
    hostName_ = hostName;
    login_ = login;
    password_ = password;
    port_ = port;
    connection_.SetTimeout(std::chrono::seconds(EffectiveTimeout(timeout)));
    account_.reset();
    listed_ = false;
    knownLoaded_ = false;
    return true;
}

bool PopReceiver::ConfigureAccount(const std::string& hostName, const std::string& login,
                                   const std::string& password, int port, int timeout,
                                   const AccountUids& account)
{
    if (!Configure(hostName, login, password, port, timeout))
        return false;
    account_ = account;
    return true;
}

bool PopReceiver::Connect()
{
    listed_ = false;
    knownLoaded_ = false;
    PopSecurity security = PopSecurity::None;
    if (flavour_.secure)
        security = port_ == 995 ? PopSecurity::Implicit : PopSecurity::StartTls;
    int code = connection_.Open(hostName_, port_, security);
    if (code == ClientCode::Success)
        code = connection_.Login(login_, password_);
    if (code != ClientCode::Success) {
        Fail(code);
        connection_.Close();
        return false;
    }
    return true;
}

bool PopReceiver::GetMessageCount(int& count)
{
    std::string reply;
    if (!Command("STAT", reply))
        return false;
    std::int64_t messages = 0;
    std::int64_t octets = 0;
    if (!ParseNumbers(reply, messages, octets) || messages < 0 || messages > INT32_MAX) {
        SetLastErrorText(invalidFormatText);
        return false;
    }
    count = static_cast<int>(messages);
    return true;
}

bool PopReceiver::GetMessageSize(int number, std::int64_t& size)
{
    std::string reply;
    if (!Command("LIST " + std::to_string(number), reply))
        return false;
    std::int64_t listed = 0;
    if (!ParseNumbers(reply, listed, size)) {
        SetLastErrorText(invalidFormatText);
        return false;
    }
    return true;
}

// The listing is taken before the first deletion: once deleted, a message is no longer listed,
// and its UID must not be forgotten before the server has really deleted it.
bool PopReceiver::DeleteMessage(int number)
{
    std::string reply;
    return EnsureListing() && Command("DELE " + std::to_string(number), reply);
}

bool PopReceiver::EnsureListing()
{
    if (listed_)
        return true;
    int count = 0;
    if (!GetMessageCount(count) || !ReadUidList(count))
        return false;
    listedCount_ = count;
    numbers_.clear();
    for (const auto& [number, uid] : serverUids_) {
        auto [found, added] = numbers_.emplace(uid, number);
        if (!added && number < found->second)
            found->second = number; // the first of equal UIDs wins
    }
    listed_ = true;
    return true;
}

// UIDL for the whole mailbox. A server without UIDL answers "-ERR": its text is the reason,
// and there is no other way to tell old messages from new ones. The answer may take no more
// bytes than `count` lines of the longest form, so a server that never ends it is cut off.
bool PopReceiver::ReadUidList(int count)
{
    std::string reply;
    int code = connection_.Command("UIDL", reply);
    const std::string& answer = connection_.LastReply();
    if (code == ClientCode::OperationFailed && answer.size() >= 4 &&
        boost::algorithm::istarts_with(answer, "-ERR")) {
        SetLastErrorText(answer.substr(4));
        return false;
    }
    if (code != ClientCode::Success)
        return Fail(code);
    std::unordered_map<int, std::string> uids;
    bool malformed = false;
    code = connection_.ReadLines(
        [&](std::string_view line) {
            // A piece of an overlong line is no UIDL line either.
            if (!line.ends_with('\n'))
                malformed = true;
            else if (!Trimmed(line).empty()) {
                int number = 0;
                std::string uid;
                if (!ParseUidlLine(line, number, uid))
                    malformed = true;
                else if (number >= 1 && number <= count)
                    uids[number] = std::move(uid);
            }
            return !malformed;
        },
        static_cast<std::uint64_t>(count) * longestUidlLine + answerMargin);
    if (code != ClientCode::Success)
        return Fail(code);
    if (malformed) {
        SetLastErrorText(invalidFormatText);
        return false;
    }
    serverUids_ = std::move(uids);
    return true;
}

bool PopReceiver::GetMessageUid(int number, std::string& uid)
{
    if (!EnsureListing())
        return false;
    if (number < 1 || number > listedCount_) {
        SetLastErrorText(invalidNumberText);
        return false;
    }
    auto found = serverUids_.find(number);
    if (found == serverUids_.end()) {
        SetLastErrorText(noUidText);
        return false;
    }
    uid = found->second;
    return true;
}

bool PopReceiver::FindMessageNumber(const std::string& uid, int& number)
{
    if (!EnsureListing())
        return false;
    auto found = numbers_.find(uid);
    if (found == numbers_.end()) {
        SetLastErrorText("No message with the UID " + uid + " on the server");
        return false;
    }
    number = found->second;
    return true;
}

bool PopReceiver::EnsureKnownUids()
{
    if (knownLoaded_)
        return true;
    if (!account_) {
        SetLastErrorText(InternalErrorText());
        return false;
    }
    return CallEx("ReceiveDaemon::Implementation::PopReceiver::EnsureKnownUids", [&] {
        knownUids_.clear();
        account_->ForEachUid([&](const std::string& uid) { knownUids_.insert(uid); });
        knownLoaded_ = true;
    });
}

bool PopReceiver::IsMessageRead(int number)
{
    ClearLastErrorMessage();
    std::string uid;
    if (!GetMessageUid(number, uid) || !EnsureKnownUids())
        return false;
    return knownUids_.contains(uid);
}

bool PopReceiver::MarkMessageRead(int number)
{
    std::string uid;
    if (!GetMessageUid(number, uid) || !EnsureKnownUids())
        return false;
    if (knownUids_.contains(uid))
        return true;
    return CallEx("ReceiveDaemon::Implementation::PopReceiver::MarkMessageRead", [&] {
        account_->uidMapper->AddUid(account_->accountId, uid);
        knownUids_.insert(uid);
    });
}

bool PopReceiver::RetrieveMessage(int number, const std::filesystem::path& file,
                                  const std::string& initialText, const HeadersFunction& headers)
{
    lastCut_ = false;
    if (!SaveStringToFileEx(initialText, file))
        return false;
    bool retrieved = false;
    bool completed = CallEx("ReceiveDaemon::Implementation::PopReceiver::RetrieveMessage",
                            [&] { retrieved = Download(number, file, headers); });
    if (!completed) {
        // Thrown from inside the answer: what is left of it cannot be told from what follows.
        connection_.Close();
        return false;
    }
    if (!retrieved)
        return false;
    if (flavour_.repairDoubledCarriageReturns && !RepairDoubledCarriageReturnsInFile(file))
        return false;
    if (traceOn_) {
        std::string uid;
        GetMessageUid(number, uid);
        CopyToTraceFolder(file, traceFolder_,
                          flavour_.uidLineInTraceCopy ? "UID: " + uid + "\n" : "");
    }
    ClearLastErrorMessage();
    return true;
}

bool PopReceiver::Download(int number, const std::filesystem::path& file,
                           const HeadersFunction& headers)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) {
        SetLastErrorText("Error saving file \"" + file.string() + "\": cannot open it");
        return false;
    }
    std::string uid;
    if (!GetMessageUid(number, uid))
        return false;
    std::uint64_t bound = 0;
    if (!RetrievalBound(number, bound))
        return false;
    std::string reply;
    if (!Command("RETR " + std::to_string(number), reply))
        return false;
    PopMessageDownload download(out, static_cast<std::int64_t>(maxKilobytes_) * 1024, headers, uid);
    if (int code = connection_.ReadLines([&](std::string_view line) { return download.Take(line); }, bound))
        return Fail(code);
    download.Finish();
    out.close();
    if (download.WriteFailed() || !out) {
        SetLastErrorText("Error saving file \"" + file.string() + "\": " + SystemErrorText(errno));
        return false;
    }
    lastCut_ = download.IsCut();
    return true;
}

bool PopReceiver::RetrievalBound(int number, std::uint64_t& bound)
{
    std::int64_t announced = 0;
    if (GetMessageSize(number, announced) && announced >= 0) {
        bound = static_cast<std::uint64_t>(announced) + static_cast<std::uint64_t>(announced) / 2 + answerMargin;
        return true;
    }
    // A cancel or a lost connection ends here with its own text; a refused LIST does not.
    if (!connection_.IsOpen())
        return false;
    bound = static_cast<std::uint64_t>(std::max(maxKilobytes_, 0)) * 1024 + answerMargin;
    return true;
}

bool PopReceiver::GetMessageHeaders(int number, CMimeHeader& header)
{
    std::string reply;
    if (!Command("TOP " + std::to_string(number) + " 0", reply))
        return false;
    std::string text;
    int code = connection_.ReadLines(
        [&](std::string_view line) {
            text.append(line.ends_with("\r\n") ? line.substr(0, line.size() - 2) : line);
            if (line.ends_with("\r\n"))
                text += '\n';
            return true;
        },
        longestHeader);
    if (code != ClientCode::Success)
        return Fail(code);
    return header.Parse(text);
}

// The account forgets the UIDs the server no longer lists, all in one transaction. Only a whole
// listing may make it forget: a UID wrongly forgotten means a message processed twice.
bool PopReceiver::ForgetUidsOffServer()
{
    if (!EnsureListing())
        return false;
    if (serverUids_.size() != static_cast<std::size_t>(listedCount_)) {
        SetLastErrorText(noUidText);
        return false;
    }
    return CallEx("ReceiveDaemon::Implementation::PopReceiver::ForgetUidsOffServer", [&] {
        std::vector<std::string> gone;
        account_->ForEachUid([&](const std::string& uid) {
            if (!numbers_.contains(uid))
                gone.push_back(uid);
        });
        for (const std::string& uid : gone)
            WriteLog(LogLevel::Debug, "[UIDS] Removing %s from db.", uid.c_str());
        account_->uidMapper->RemoveUids(account_->accountId, gone);
    });
}

bool PopReceiver::Disconnect()
{
    // A connection test has no account: nothing to forget.
    if (account_ && !ForgetUidsOffServer()) {
        connection_.Close();
        return false;
    }
    if (int code = connection_.Quit())
        return Fail(code);
    return true;
}

void PopReceiver::SetTrace(bool on, const std::filesystem::path& folder)
{
    traceOn_ = on && MakeDirEx(folder);
    traceFolder_ = folder;
    if (traceOn_)
        trace_ = std::make_unique<Utility::FileSocketLogger>(folder / "PopTrace.txt");
    else
        trace_ = std::make_unique<Utility::NullSocketLogger>();
    connection_.SetTrace(trace_.get());
}

} // namespace ReceiveDaemon::Implementation
