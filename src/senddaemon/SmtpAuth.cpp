/*
 * Logs in on an open SMTP conversation by running one or two AUTH exchanges. SmtpAuthenticate
 * picks the mechanisms from the server's extensions; each exchange turns the first unexpected
 * reply, or the final one, into a client code. Whatever is derived from the login or password goes
 * out through MaskedCommand, paired with the text the trace shows instead.
 */
#include "senddaemon/SmtpAuth.h"

#include "utility/net/ClientCodes.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <optional>

namespace SendDaemon {

namespace ClientCode = Utility::ClientCode;

namespace {

constexpr std::string_view maskedCredential = "****";

std::string Base64(std::string_view bytes)
{
    // EVP_EncodeBlock writes 4 characters for every 3 bytes begun, and a terminating zero. For 5
    // bytes that is 4 * 2 + 1 = 9, and the resize below drops the zero to leave 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<std::string> FromBase64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                 reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the fill characters as zero bytes.
    std::size_t fill = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    // "QUI=" decodes to 3 bytes with one fill character, so 2 remain: "AB".
    bytes.resize(static_cast<std::size_t>(length) - fill);
    return bytes;
}

// What a refusal means for the caller: no answer, a temporary refusal (4xx), or `permanent`.
int Refusal(int replyCode, int permanent)
{
    if (replyCode == 0)
        return ClientCode::NoResponse;
    if (replyCode >= 400 && replyCode < 500)
        return ClientCode::TemporaryRefusal;
    // 535 ends here, and so does a positive reply out of place, such as 250 where 334 was due.
    return permanent;
}

// A refusal of the credentials.
int CredentialsRefused(int replyCode)
{
    return Refusal(replyCode, ClientCode::PasswordInvalid);
}

// A refusal of the AUTH command itself, which ends the mechanism.
int MechanismRefused(int replyCode)
{
    return Refusal(replyCode, ClientCode::AuthUnsupported);
}

int Finish(int replyCode)
{
    return replyCode == 235 ? ClientCode::Success : CredentialsRefused(replyCode);
}

int AuthLogin(SmtpConversation& conversation, const std::string& login, const std::string& password)
{
    int reply = conversation.Command("AUTH LOGIN");
    // 334 asks for the next part. Until it comes no credentials have been sent, so a 504 here
    // speaks of the mechanism, while a 535 after the login speaks of the credentials.
    if (reply != 334)
        return MechanismRefused(reply);
    reply = conversation.MaskedCommand(Base64(login), maskedCredential);
    if (reply != 334)
        return CredentialsRefused(reply);
    return Finish(conversation.MaskedCommand(Base64(password), maskedCredential));
}

int AuthCramMd5(SmtpConversation& conversation, const std::string& login, const std::string& password)
{
    int reply = conversation.Command("AUTH CRAM-MD5");
    if (reply != 334)
        return MechanismRefused(reply);
    const std::string& lastReply = conversation.LastReply();
    // The challenge follows the first blank of "334 ...". Without a blank, npos + 1 wraps to 0 and
    // the whole line is decoded; a bare "334" then fails on its length of 3.
    std::optional<std::string> challenge = FromBase64(std::string_view(lastReply).substr(lastReply.find(' ') + 1));
    if (!challenge) {
        conversation.Command("*"); // cancels the exchange (RFC 4954)
        return ClientCode::AuthUnsupported;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char*>(challenge->data()), challenge->size(), digest, &digestLength);
    static constexpr char hex[] = "0123456789abcdef";
    // The answer is the login, a blank and the HMAC-MD5 of the challenge keyed with the password,
    // its 16 bytes as 32 lowercase hex digits. The password itself is not sent.
    std::string response = login + ' ';
    for (unsigned int i = 0; i < digestLength; ++i) {
        response += hex[digest[i] >> 4];
        response += hex[digest[i] & 0x0f];
    }
    return Finish(conversation.MaskedCommand(Base64(response), maskedCredential));
}

int AuthPlain(SmtpConversation& conversation, const std::string& login, const std::string& password)
{
    std::string credentials;
    // The zero is appended as a character because a C string would end at it. It stands for an
    // empty authorization identity, so the server derives that from the login.
    credentials += '\0';
    credentials += login;
    credentials += '\0';
    credentials += password;
    // Command and credentials travel together, so there is no 334 to wait for, and a permanent
    // refusal of either kind comes back as PasswordInvalid.
    return Finish(conversation.MaskedCommand("AUTH PLAIN " + Base64(credentials), "AUTH PLAIN ****"));
}

} // namespace

int SmtpAuthenticate(SmtpConversation& conversation, const SmtpExtensions& extensions, const std::string& login,
                     const std::string& password)
{
    bool offersLogin = extensions.OffersAuth("LOGIN");
    bool offersCramMd5 = extensions.OffersAuth("CRAM-MD5");
    int code = ClientCode::AuthUnsupported;
    if (offersLogin) {
        code = AuthLogin(conversation, login, password);
        // Without a reply a second mechanism would have no server to talk to. Any other failure, a
        // rejected password included, goes on to CRAM-MD5 if offered, whose code then replaces
        // this one.
        if (code == ClientCode::Success || code == ClientCode::NoResponse)
            return code;
    }
    if (offersCramMd5)
        return AuthCramMd5(conversation, login, password);
    if (!offersLogin && extensions.OffersAuth("PLAIN"))
        return AuthPlain(conversation, login, password);
    // Either the code of the failed LOGIN or, with no known mechanism offered, the initial
    // AuthUnsupported.
    return code;
}

} // namespace SendDaemon
