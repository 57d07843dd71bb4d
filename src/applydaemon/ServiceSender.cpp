#include "applydaemon/ServiceSender.h"

#include "utility/address/AddressTexts.h"
#include "utility/text/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ApplyDaemon {

namespace {

// Whole words, lower case, in English, French, German, Spanish, Portuguese, Italian, Dutch,
// Swedish, Norwegian, Danish, Polish, Czech, Finnish and Latvian, with the forms they take in a
// name ("Services", "Notificaciones").
// clang-format off
constexpr std::string_view kServiceWords[] = {
    "support", "soporte", "suporte", "supporto", "help", "hilfe", "ayuda", "ajuda", "aiuto",
    "assist", "assistance", "assistenza", "assist\xc3\xaancia", "service", "services", "servicio",
    "servicios", "servizio", "servizi", "servi\xc3\xa7o", "servi\xc3\xa7os", "servis", "serviss",
    "serwis", "tj\xc3\xa4nst", "tj\xc3\xa4nsten", "palvelu", "palvelut", "obs\xc5\x82uga",
    "obs\xc5\x82ugi", "podpora", "atbalsts", "atbalsta", "admin", "admins", "administrator",
    "administrators", "administrateur", "administrador", "administration", "info", "information",
    "contact", "kontakt", "contacto", "contatto", "team", "teams", "desk", "relay", "gateway",
    "smtp", "system", "systems", "server", "servers", "daemon", "robot", "robots", "notify",
    "notifier", "notification", "notifications", "notifica", "notifiche",
    "notificaci\xc3\xb3n", "notificaciones", "notifica\xc3\xa7\xc3\xa3o",
    "notifica\xc3\xa7\xc3\xb5" "es", "alert", "alerts", "bounce", "bounces", "abuse", "scan",
    "scanner", "filter", "filters"};

// Service names written as one word.
constexpr std::string_view kServiceCompounds[] = {
    "helpdesk", "servicedesk", "webmaster", "hostmaster", "sysadmin", "mailadmin", "techsupport",
    "itsupport", "customerservice", "customersupport", "mailservice", "mailrobot", "mailgateway",
    "mailrelay", "mailscanner", "kundendienst", "kundenservice", "klantenservice",
    "kundtj\xc3\xa4nst", "kundeservice", "asiakaspalvelu"};
// clang-format on

bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

template <std::size_t Size>
bool IsOneOf(std::string_view word, const std::string_view (&words)[Size])
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// A word of the text (lower case) is a service's: words are runs of letters, so the parts of a
// mailbox ("support-team", "alerts2") count as words too.
bool HasServiceWord(std::string_view text)
{
    for (std::size_t start = 0; start < text.size();) {
        auto wordStart = std::find_if(text.begin() + start, text.end(), IsLetter);
        auto wordEnd = std::find_if_not(wordStart, text.end(), IsLetter);
        std::string_view word(wordStart, wordEnd);
        if (IsOneOf(word, kServiceWords) || IsOneOf(word, kServiceCompounds))
            return true;
        start = wordEnd - text.begin();
    }
    return false;
}

} // namespace

bool NamesAService(std::string_view from)
{
    std::string address = ExtractEmailAddress(from);
    std::string names = ExtractDisplayName(from) + " " + address.substr(0, address.rfind('@'));
    return HasServiceWord(ToLowerAscii(names));
}

} // namespace ApplyDaemon
