#include "applydaemon/LetterMarks.h"

#include "applydaemon/BounceEvidence.h"
#include "applydaemon/BounceReason.h"
#include "applydaemon/ForwardedText.h"
#include "applydaemon/NoticeLayouts.h"
#include "applydaemon/PhraseSearch.h"
#include "applydaemon/StatusCodes.h"

#include "utility/text/TextScanning.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <vector>

namespace ApplyDaemon {

namespace {

// All phrases and words are lower case, in English, French, German, Spanish, Portuguese, Italian,
// Dutch, Swedish, Norwegian, Danish, Polish, Czech, Finnish and Latvian.

// Words that open a letter's first line.
constexpr std::string_view kGreetings[] = {
    "hi", "hello", "hey", "dear", "good morning", "good afternoon", "good evening", "greetings",
    "bonjour", "bonsoir", "salut", "cher", "ch\xc3\xa8re", "madame", "monsieur", "hallo", "liebe",
    "lieber", "sehr geehrte", "guten tag", "guten morgen", "guten abend", "moin", "servus", "hola",
    "estimado", "estimada", "estimados", "querido", "querida", "buenos d\xc3\xad" "as",
    "buenas tardes", "ol\xc3\xa1", "oi", "prezado", "prezada", "prezados", "bom dia", "boa tarde",
    "caro", "cara", "ciao", "salve", "gentile", "gentili", "egregio", "buongiorno", "buonasera",
    "hoi", "beste", "geachte", "goedemorgen", "goedemiddag", "hej", "hejsan", "god morgon",
    "b\xc3\xa4sta", "hei", "kj\xc3\xa6re", "k\xc3\xa6re", "god dag", "goddag", "god morgen",
    "witam", "witaj", "cze\xc5\x9b\xc4\x87", "dzie\xc5\x84 dobry", "szanowny", "szanowna",
    "szanowni", "drogi", "droga", "dobr\xc3\xbd den", "ahoj", "v\xc3\xa1\xc5\xbe" "en\xc3\xbd",
    "v\xc3\xa1\xc5\xbe" "en\xc3\xa1", "v\xc3\xa1\xc5\xbe" "en\xc3\xad", "mil\xc3\xbd",
    "mil\xc3\xa1", "moi", "terve", "hyv\xc3\xa4", "hyv\xc3\xa4\xc3\xa4", "labdien", "sveiki",
    "sveiks", "cien\xc4\xabjamais", "cien\xc4\xabjam\xc4\x81"};

// Words that open a letter's closing line: thanks, a greeting, a mail program's signature.
constexpr std::string_view kClosings[] = {
    "thanks", "thank you", "thx", "regards", "best", "cheers", "sincerely", "yours", "kind regards",
    "warm regards", "all the best", "many thanks", "take care", "sent from my", "merci",
    "cordialement", "bien \xc3\xa0 vous", "bien cordialement", "amicalement", "amiti\xc3\xa9s",
    "bonne journ\xc3\xa9" "e", "bonne soir\xc3\xa9" "e", "salutations", "bises",
    "\xc3\xa0 bient\xc3\xb4t", "envoy\xc3\xa9 de mon", "danke", "vielen dank",
    "gr\xc3\xbc\xc3\x9f" "e", "gr\xc3\xbcsse", "gru\xc3\x9f", "gruss",
    "viele gr\xc3\xbc\xc3\x9f" "e", "viele gr\xc3\xbcsse", "liebe gr\xc3\xbc\xc3\x9f" "e",
    "beste gr\xc3\xbc\xc3\x9f" "e", "freundliche gr\xc3\xbc\xc3\x9f" "e", "mit freundlichen", "lg",
    "mfg", "gesendet von", "gracias", "muchas gracias", "saludos", "un saludo", "atentamente",
    "cordialmente", "un abrazo", "abrazos", "enviado desde", "obrigado", "obrigada",
    "abra\xc3\xa7o", "abra\xc3\xa7os", "atenciosamente", "cumprimentos",
    "sauda\xc3\xa7\xc3\xb5" "es", "grazie", "saluti", "cordiali saluti", "distinti saluti",
    "un saluto", "a presto", "inviato da", "bedankt", "dank je", "dank u", "groeten", "groetjes",
    "met vriendelijke groet", "vriendelijke groet", "hartelijke groet", "mvg", "verzonden vanaf",
    "tack", "h\xc3\xa4lsningar", "v\xc3\xa4nliga h\xc3\xa4lsningar",
    "med v\xc3\xa4nlig h\xc3\xa4lsning", "h\xc3\xa4lsning", "mvh", "skickat fr\xc3\xa5n", "takk",
    "tak", "hilsen", "vennlig hilsen", "venlig hilsen", "med vennlig hilsen", "med venlig hilsen",
    "sendt fra", "dzi\xc4\x99kuj\xc4\x99", "dzi\xc4\x99ki", "pozdrawiam", "pozdrowienia",
    "z powa\xc5\xbc" "aniem", "wys\xc5\x82" "ane z", "d\xc4\x9bkuji", "d\xc3\xadky", "s pozdravem",
    "zdrav\xc3\xadm", "odesl\xc3\xa1no z", "kiitos", "terveisin",
    "yst\xc3\xa4v\xc3\xa4llisin terveisin", "l\xc3\xa4hetetty", "paldies", "ar cie\xc5\x86u",
    "sveicieni", "nos\xc5\xabt\xc4\xabts no"};

// Whole words in which a person speaks of themself.
constexpr std::string_view kFirstPerson[] = {
    "i", "me", "my", "myself", "mine", "je", "j", "moi", "ich", "mich", "mir", "mein", "meine",
    "meinen", "meiner", "yo", "mi", "eu", "meu", "minha", "io", "mio", "mia", "ik", "mij", "mijn",
    "jag", "mig", "mitt", "jeg", "meg", "ja", "mnie", "m\xc3\xb3j", "moja", "j\xc3\xa1",
    "m\xc4\x9b", "mn\xc4\x9b", "m\xc5\xafj", "min\xc3\xa4", "minua", "minun", "minulle", "mani"};

// Whole words that open a request to the reader, as a person asks it in speech or in a chat. A
// notice tells, and where it addresses the reader it says what they can do ("you can", "Sie
// können"): the forms of that statement, and the inverted ones that follow a clause in German,
// Dutch and the Scandinavian languages, are left out.
constexpr std::string_view kRequests[] = {
    "can you", "could you", "would you", "can u", "could u", "pls", "plz", "can someone",
    "could someone", "can anyone", "could anyone", "kannst du mal", "kannst du bitte",
    "k\xc3\xb6nntest du", "k\xc3\xb6nnt ihr", "k\xc3\xb6nntet ihr", "k\xc3\xb6nnten sie",
    "kann jemand", "kann mal jemand", "pouvez-vous", "pourriez-vous", "peux-tu", "pourrais-tu",
    "quelqu'un peut", "podr\xc3\xad" "as", "podrias", "me puedes", "alguien puede",
    "voc\xc3\xaa poderia", "voce poderia", "poderias", "algu\xc3\xa9m pode", "alguem pode",
    "potresti", "potreste", "qualcuno pu\xc3\xb2", "zou je", "zou u", "kunnen jullie",
    "skulle du kunna", "kan n\xc3\xa5gon", "kunne du", "kan noen", "kan nogen", "kan dere",
    "czy mo\xc5\xbc" "esz", "czy mo\xc5\xbc" "ecie", "czy m\xc3\xb3g\xc5\x82" "by\xc5\x9b",
    "czy mog\xc5\x82" "aby\xc5\x9b", "mohl bys", "mohla bys", "mohli byste", "voisitko",
    "voitko", "voisitteko", "voitteko", "voiko joku", "vai vari", "vai varat",
    "vai j\xc5\xabs var\xc4\x93tu"};

// Words with which a person asks a favour. A notice says them too ("please contact your
// administrator"), so they count only after a notice's word that a person uses as a label.
constexpr std::string_view kPleas[] = {
    "please", "bitte", "s'il vous pla\xc3\xaet", "s'il te pla\xc3\xaet", "merci de", "por favor",
    "per favore", "per piacere", "alsjeblieft", "alstublieft", "sn\xc3\xa4lla", "v\xc3\xa4nligen",
    "v\xc3\xa6r s\xc3\xa5 snill", "v\xc3\xa6r s\xc3\xa5 venlig", "vennligst", "venligst",
    "prosz\xc4\x99", "pros\xc3\xadm", "ole hyv\xc3\xa4", "olkaa hyv\xc3\xa4", "l\xc5\xab" "dzu"};

// Words with which a notice says that a program wrote it and that nobody reads the answers.
constexpr std::string_view kAutomaticWords[] = {
    "automat", "autom\xc3\xa1tic", "automaattis", "autom\xc4\x81tisk", "do not reply",
    "don't reply", "do not respond", "ne pas r\xc3\xa9pondre", "ne r\xc3\xa9pondez pas",
    "nicht antworten", "nicht auf diese", "no responda", "no conteste", "n\xc3\xa3o responda",
    "nao responda", "non rispondere", "niet beantwoorden", "niet op dit bericht", "svara inte",
    "svar ikke", "ikke svar", "nie odpowiadaj", "neodpov\xc3\xad" "dejte",
    "\xc3\xa4l\xc3\xa4 vastaa", "neatbildiet"};

// Headings of a digest's table of contents.
constexpr std::string_view kContentsHeadings[] = {
    "today's topics", "topics", "contents", "table of contents", "in this digest", "in this issue",
    "digest", "sommaire", "sujets", "table des mati\xc3\xa8res", "inhalt", "inhaltsverzeichnis",
    "themen", "heutige themen", "temas", "contenido", "\xc3\xadndice", "indice", "t\xc3\xb3picos",
    "assuntos", "conte\xc3\xba" "do", "argomenti", "sommario", "onderwerpen", "inhoud",
    "\xc3\xa4mnen", "inneh\xc3\xa5ll", "emner", "innhold", "indhold", "tematy",
    "spis tre\xc5\x9b" "ci", "t\xc3\xa9mata", "obsah", "aiheet", "sis\xc3\xa4lt\xc3\xb6",
    "t\xc4\x93mas", "saturs"};

// A closing or a heading is a short line of its own.
constexpr std::size_t kShortLine = 40;
constexpr std::size_t kLongestHeading = 60;
// An initial, and a name signed under a note.
constexpr std::size_t kLongestInitial = 2;
constexpr std::size_t kLongestName = 20;
// A person's note of a line or two and a sign-off.
constexpr std::size_t kNoteLines = 3;
constexpr std::size_t kNoteLength = 300;
// A sentence around an address or a code, and a greeting with a name or two.
constexpr std::size_t kLeastWordsInPassing = 3;
constexpr std::size_t kLongestGreeting = 3;

// The line begins with one of the phrases as whole words.
bool OpensWith(std::string_view line, Phrases phrases)
{
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        return line.starts_with(phrase) &&
               (line.size() == phrase.size() || !IsWordLetter(line[phrase.size()]));
    });
}

// Calls `visit` with each line of the text, trimmed, and where it begins; stops when visit
// returns false.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit)
{
    for (std::size_t position = 0; position < text.size();) {
        std::size_t end = std::min(text.find('\n', position), text.size());
        if (!visit(TrimWhiteSpace(text.substr(position, end - position)), position))
            return;
        position = end + 1;
    }
}

struct OwnWords {
    std::string_view text;         // lower case
    bool quotesOrForwards = false; // a quote or a forwarded message follows them
    bool forwards = false;         // a forwarded message follows them
};

// The words of the message's own author: its text up to a quote or a forwarded message, and
// never past a report it wraps whole.
OwnWords OwnWordsOf(const BounceEvidence& evidence)
{
    std::string_view text =
        std::string_view(evidence.lowerNotification).substr(0, evidence.parts.wrappedReportAt);
    QuoteStart quote = FindQuoteOrForward(text);
    if (quote.position == std::string_view::npos)
        return {text};
    return {text.substr(0, quote.position), true, quote.forward};
}

// The word without the punctuation around it, and without what follows an apostrophe ("i'm",
// "j'ai").
std::string_view BareWord(std::string_view word)
{
    auto isMark = [](char c) {
        return !IsWordLetter(c) && !std::isdigit(static_cast<unsigned char>(c));
    };
    while (!word.empty() && isMark(word.front()))
        word.remove_prefix(1);
    while (!word.empty() && isMark(word.back()))
        word.remove_suffix(1);
    std::size_t apostrophe = std::min(word.find('\''), word.find("\xe2\x80\x99"));
    return word.substr(0, apostrophe);
}

bool SpeaksInFirstPerson(std::string_view text)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        std::string_view word = BareWord(text.substr(start, end - start));
        if (std::find(std::begin(kFirstPerson), std::end(kFirstPerson), word) !=
            std::end(kFirstPerson))
            return true;
        start = end + 1;
    }
    return false;
}

bool IsClosingLine(std::string_view line)
{
    return line == "--" || (line.size() <= kShortLine && OpensWith(line, kClosings));
}

// The line opens with a field's name ("Subject:"): a notice quotes the returned message's fields.
bool OpensWithField(std::string_view line)
{
    std::size_t colon = line.find(':');
    return colon != std::string_view::npos && colon > 0 &&
           std::all_of(line.begin(), line.begin() + colon,
                       [](char c) { return IsWordLetter(c) || c == '-'; });
}

// A question mark that ends a sentence ("why??", "pourquoi ?") or an opening Spanish one, outside
// a quoted field; one inside a link ("?id=5") asks nothing.
bool AsksAQuestion(std::string_view line)
{
    if (OpensWithField(line))
        return false;
    if (line.find("\xc2\xbf") != std::string_view::npos)
        return true;
    for (std::size_t at = line.find('?'); at != std::string_view::npos;
         at = line.find('?', at + 1)) {
        char next = at + 1 == line.size() ? ' ' : line[at + 1];
        if (std::isspace(static_cast<unsigned char>(next)) ||
            std::string_view("?!.)\"'").find(next) != std::string_view::npos)
            return true;
    }
    return false;
}

// A question, or a request's words.
bool AsksSomething(std::string_view text)
{
    bool asks = false;
    ForEachLine(text, [&](std::string_view line, std::size_t) {
        asks = AsksAQuestion(line);
        return !asks;
    });
    return asks || ContainsWholePhrase(text, kRequests);
}

// A dash or a tilde before a name ("-p", "-- Piet", "~jd").
std::string_view WithoutDashes(std::string_view word, bool& dashed)
{
    constexpr std::string_view kDashes[] = {"-", "~", "\xe2\x80\x93", "\xe2\x80\x94"};
    for (bool found = true; found;) {
        found = false;
        for (std::string_view dash : kDashes) {
            if (word.starts_with(dash)) {
                word.remove_prefix(dash.size());
                dashed = found = true;
            }
        }
    }
    return TrimWhiteSpace(word);
}

// An initial, with a dash before it or not ("p", "-p", "j.d."), or a name after a dash ("- Piet").
bool IsSignOff(std::string_view text)
{
    bool dashed = false;
    std::string_view name = WithoutDashes(text, dashed);
    std::size_t letters = std::count_if(name.begin(), name.end(), IsWordLetter);
    std::size_t dots = std::count(name.begin(), name.end(), '.');
    if (letters == 0 || letters + dots != name.size())
        return false;
    return letters <= kLongestInitial || (dashed && dots == 0 && name.size() <= kLongestName);
}

// The last line of the text is a sign-off, or ends in one written with a dash ("can u check -p").
bool SignsOff(std::string_view text)
{
    std::string_view last;
    ForEachLine(text, [&](std::string_view line, std::size_t) {
        if (!line.empty())
            last = line;
        return true;
    });
    std::size_t blank = last.find_last_of(" \t");
    std::string_view lastWord = blank == std::string_view::npos ? "" : last.substr(blank + 1);
    bool dashed = false;
    WithoutDashes(lastWord, dashed);
    return IsSignOff(last) || (dashed && IsSignOff(lastWord));
}

int LetterMarks(const OwnWords& own)
{
    bool greets = false;
    bool closes = false;
    bool first = true;
    ForEachLine(own.text, [&](std::string_view line, std::size_t) {
        if (line.empty())
            return true;
        greets = greets || (first && OpensWith(line, kGreetings));
        closes = closes || IsClosingLine(line);
        first = false;
        return !closes;
    });
    closes = closes || SignsOff(own.text);
    return greets + closes + SpeaksInFirstPerson(own.text) + own.quotesOrForwards +
           AsksSomething(own.text);
}

// A notice's word used as a label by a person who then asks ("Undeliverable: ann@example.org
// (550 5.1.1) - please check"), where a notice's field states a value.
bool AsksUnderANoticeLabel(std::string_view line)
{
    std::size_t colon = line.find(':');
    std::string_view rest = line.substr(colon + 1);
    if (!AsksSomething(rest) && !ContainsWholePhrase(rest, kPleas))
        return false;
    FailureWords label(line.substr(0, colon));
    return label.SaysFailed() || label.SaysDelayed();
}

// A line of a notice's layout: a field ("Reason: ...", "Subject: ...") or an address alone.
bool IsLayoutLine(std::string_view line)
{
    bool addressAlone = line.find('@') != std::string_view::npos &&
                        line.find_first_of(" \t") == std::string_view::npos;
    return addressAlone || (OpensWithField(line) && !AsksUnderANoticeLabel(line));
}

// A line or two and a sign-off, in sentences.
bool IsShortNote(std::string_view text)
{
    std::size_t lines = 0;
    bool layout = false;
    ForEachLine(text, [&](std::string_view line, std::size_t) {
        lines += !line.empty();
        layout = IsLayoutLine(line);
        return lines <= kNoteLines && !layout;
    });
    return lines <= kNoteLines && !layout && TrimWhiteSpace(text).size() <= kNoteLength;
}

// A message that returns no copy and is no automatic answer: one a person may have written, however
// its sender is named.
bool IsSentByHand(const BounceEvidence& evidence)
{
    return evidence.parts.returnedHeader.size() == 0 && !evidence.autoReply;
}

// A note of a few lines, neither in a layout nor returning a message: a notice without a mail
// system's evidence writes its layout's words or lines, a copy or more lines.
bool IsPersonsNote(const BounceEvidence& evidence, const OwnWords& own, std::size_t layoutAt)
{
    return layoutAt == std::string::npos && IsShortNote(own.text) && IsSentByHand(evidence);
}

struct Paragraph {
    std::size_t start = 0;
    std::string_view text; // trimmed
};

// The paragraphs of the text, parted by blank lines.
std::vector<Paragraph> ParagraphsOf(std::string_view text)
{
    std::vector<Paragraph> paragraphs;
    std::size_t start = std::string_view::npos;
    auto close = [&](std::size_t end) {
        if (start != std::string_view::npos)
            paragraphs.push_back({start, TrimWhiteSpace(text.substr(start, end - start))});
        start = std::string_view::npos;
    };
    ForEachLine(text, [&](std::string_view line, std::size_t position) {
        if (line.empty())
            close(position);
        else if (start == std::string_view::npos)
            start = position;
        return true;
    });
    close(text.size());
    return paragraphs;
}

// An address or a code ("kim@example.org", "550", "5.1.1").
bool IsMention(std::string_view token)
{
    return token.find('@') != std::string_view::npos ||
           std::any_of(token.begin(), token.end(), IsDigitChar);
}

// An address or a code that a person's sentence names in passing, telling of no failure ("take
// kim@example.org off the list", "what does 550 5.1.1 mean for her"). A notice names them alone on
// a line, as a label's value, in brackets or quotes, or in the words of the failure.
bool NamesInPassing(std::string_view paragraph)
{
    FailureWords failure(paragraph);
    if (failure.SaysFailed() || failure.NamesCause() || failure.SaysDelayed())
        return false;
    std::size_t words = 0;
    bool inPassing = true;
    std::string_view previous;
    for (std::size_t start = 0; start < paragraph.size();) {
        std::size_t end = std::min(paragraph.find_first_of(" \t\r\n", start), paragraph.size());
        std::string_view token = paragraph.substr(start, end - start);
        start = end + 1;
        if (token.empty())
            continue;
        if (IsMention(token))
            inPassing = inPassing && !previous.ends_with(':') &&
                        (IsWordLetter(token.front()) || IsDigitChar(token.front()));
        else
            words += !BareWord(token).empty();
        previous = token;
    }
    return inPassing && words >= kLeastWordsInPassing;
}

// A line or two in a person's words: no field, link, nothing a program writes, and an address or
// a code only in passing or in a question or a request about it ("what does 550 5.1.1 mean?",
// "kim@example.org is gone, please remove her"). A notice's own lines carry one of these.
bool IsPersonsRemark(std::string_view paragraph)
{
    if (paragraph.empty() || !IsShortNote(paragraph) ||
        paragraph.find("://") != std::string_view::npos ||
        paragraph.find("www.") != std::string_view::npos ||
        ContainsAnyPhrase(paragraph, kAutomaticWords))
        return false;
    bool namesCode = !FindFailureStatus(paragraph).empty() || FindSmtpReplyCode(paragraph) != 0;
    bool namesAddress = paragraph.find('@') != std::string_view::npos;
    return !(namesCode || namesAddress) || AsksSomething(paragraph) ||
           ContainsWholePhrase(paragraph, kPleas) || NamesInPassing(paragraph);
}

// A greeting on a line of its own ("Hi!", "Hallo zusammen,"): a notice may open with one too.
bool IsGreetingAlone(std::string_view paragraph)
{
    std::size_t words = 1 + std::count(paragraph.begin(), paragraph.end(), ' ');
    return paragraph.find('\n') == std::string_view::npos && words <= kLongestGreeting &&
           OpensWith(paragraph, kGreetings);
}

bool HoldsPosition(const Paragraph& paragraph, std::size_t position)
{
    return position >= paragraph.start && position < paragraph.start + paragraph.text.size();
}

// The paragraph begins a notice: it says that a delivery failed or holds a layout's words.
bool BeginsNotice(const Paragraph& paragraph)
{
    return SaysDeliveryFailed(paragraph.text) || FindNoticeLayout(paragraph.text).layout != nullptr;
}

// A person's remark or question in a paragraph of its own around a notice they pasted, in a
// message that is no automatic answer. The first paste begins with the paragraph in which a
// layout's words open it (`layoutAt`; npos: none do), or an earlier one that begins a notice. A
// remark that opens the message above it is the person's (a greeting alone before it aside: a
// notice may open with one too, and with words of its own above its layout's); below it, in a
// message that returns no copy, the last paragraph (below the layout's words, where they open
// it), one that asks, or one that another paste follows (a paragraph that begins a notice, or
// opens as the first paste did). A notice's own paragraphs between its lines are no remarks. A
// returned copy and a program's words are the pasted notice's.
bool RemarksOnPastedNotice(const BounceEvidence& evidence, const OwnWords& own,
                           std::size_t layoutAt)
{
    if (evidence.autoReply)
        return false;
    std::vector<Paragraph> paragraphs = ParagraphsOf(own.text);
    auto first =
        std::find_if(paragraphs.begin(), paragraphs.end(), [&](const Paragraph& candidate) {
            return HoldsPosition(candidate, layoutAt) || BeginsNotice(candidate);
        });
    if (first == paragraphs.end())
        return false;
    auto opener = std::find_if(paragraphs.begin(), first,
                               [](const Paragraph& above) { return !IsGreetingAlone(above.text); });
    if (opener != first && IsPersonsRemark(opener->text))
        return true;
    // Below the paste, a notice's text runs on to the copy it returns.
    if (evidence.parts.returnedHeader.size() != 0)
        return false;
    std::string_view opening = first->text.substr(0, first->text.find('\n'));
    auto opensPaste = [&](const Paragraph& paragraph) {
        return HoldsPosition(paragraph, layoutAt) || paragraph.text.starts_with(opening) ||
               BeginsNotice(paragraph);
    };
    for (auto paragraph = first + 1; paragraph != paragraphs.end(); ++paragraph) {
        if (!IsPersonsRemark(paragraph->text))
            continue;
        auto next = paragraph + 1;
        bool last = next == paragraphs.end() &&
                    (layoutAt == std::string::npos || paragraph->start > layoutAt);
        if (last || AsksSomething(paragraph->text) ||
            (next != paragraphs.end() && opensPaste(*next)))
            return true;
    }
    return false;
}

// Where the first paragraph of the text ends, a greeting on a line of its own ("Hi!") not counted
// as one: a notice's layout words stand in it, where a person writes their own first.
std::size_t OpeningParagraphEnd(std::string_view text)
{
    bool started = false;
    bool greetingOnly = false;
    std::size_t end = text.size();
    ForEachLine(text, [&](std::string_view line, std::size_t position) {
        if (line.empty()) {
            if (!started || greetingOnly)
                return true;
            end = position;
            return false;
        }
        greetingOnly = !started && line.size() <= kShortLine && OpensWith(line, kGreetings);
        started = true;
        return true;
    });
    return end;
}

// The message comes with a copy of another one of its own (below a copy's announcement or
// attached): a returned copy of a wrapped report is that report's, not the wrapper's.
bool HasOwnCopy(const BounceEvidence& evidence)
{
    return evidence.parts.returnedHeader.size() != 0 &&
           evidence.parts.wrappedReportAt == std::string::npos;
}

// The copy is a notice the person got and passes on, where a notice would return the list's
// message (IsPassedOnNotice).
bool PassesOnNotice(const BounceEvidence& evidence)
{
    return HasOwnCopy(evidence) && IsPassedOnNotice(evidence.parts.returnedHeader);
}

int NoticeMarks(const BounceEvidence& evidence, const OwnWords& own, std::size_t layoutAt)
{
    bool returnsCopy = HasOwnCopy(evidence);
    // A person who pastes a notice under a question or a request has written first.
    bool layoutOpens = layoutAt < OpeningParagraphEnd(own.text) &&
                       !AsksSomething(own.text.substr(0, layoutAt));
    return layoutOpens + returnsCopy + ContainsAnyPhrase(own.text, kAutomaticWords);
}

bool StartsNumberedEntry(std::string_view line)
{
    return line.size() > 1 && line[0] == '1' && (line[1] == '.' || line[1] == ')');
}

// A heading of contents on a line of its own, the first entry under it numbered 1.
bool HasContentsTable(std::string_view text)
{
    bool afterHeading = false;
    bool found = false;
    ForEachLine(text, [&](std::string_view line, std::size_t) {
        if (line.empty())
            return true;
        found = afterHeading && StartsNumberedEntry(line);
        afterHeading = line.size() <= kLongestHeading && OpensWith(line, kContentsHeadings);
        return !found;
    });
    return found;
}

} // namespace

bool ReadsAsLetter(const BounceEvidence& evidence, std::size_t layoutAt)
{
    if (!evidence.parts.deliveryStatus.empty() &&
        evidence.parts.wrappedReportAt == std::string::npos)
        return false;
    OwnWords own = OwnWordsOf(evidence);
    if (HasContentsTable(own.text))
        return true;
    // A forward is a person's message, with or without their words above it, also where the
    // notice it passes on was read as a returned copy; a person who pastes a notice and remarks on
    // it above, below or between pastes has written the message around it, however short the
    // remark. What marks a notice in it then is the notice's, not theirs.
    if (own.forwards || PassesOnNotice(evidence) || RemarksOnPastedNotice(evidence, own, layoutAt))
        return true;
    int letterMarks = LetterMarks(own) + IsPersonsNote(evidence, own, layoutAt);
    return letterMarks > NoticeMarks(evidence, own, layoutAt);
}

} // namespace ApplyDaemon
