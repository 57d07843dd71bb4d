#include "applydaemon/ServiceSender.h"

#include "applydaemon/PhraseSearch.h"

#include "utility/address/AddressTexts.h"
#include "utility/text/AsciiCase.h"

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

} // namespace

bool NamesAService(std::string_view from)
{
    std::string address = ExtractEmailAddress(from);
    std::string names = ExtractDisplayName(from) + " " + address.substr(0, address.rfind('@'));
    // Whole words alone: the parts of a mailbox ("support-team", "alerts2") count as words.
    const std::string lower = ToLowerAscii(names);
    return ContainsWholePhrase(lower, kServiceWords) ||
           ContainsWholePhrase(lower, kServiceCompounds);
}

} // namespace ApplyDaemon
