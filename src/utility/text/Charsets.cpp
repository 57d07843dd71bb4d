/*
 * Converts text to and from UTF-8 with iconv and puts a replacement where a byte or character has
 * no counterpart. Reading normalises the charset name and falls back to windows-1252, then to a
 * plain UTF-8 repair, so an unknown name still gives text; writing throws on a name iconv does not
 * take. Both directions fetch a descriptor from a cache of the calling thread and run it through
 * the same loop under a different policy. Threads share only the legacy code page, guarded by a
 * mutex, and the flag that limits the warning to one.
 */
#include "utility/text/Charsets.h"

#include "utility/runtime/LastError.h"
#include "utility/text/Utf8.h"
#include "utility/runtime/ZqkException.h"
#include "utility/log/Log.h"
#include "utility/text/AsciiCase.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <unordered_map>

namespace {

constexpr std::string_view fallbackCharset = "windows-1252";
// iconv_open reports failure with this value, not with a null pointer.
const iconv_t invalidConverter = reinterpret_cast<iconv_t>(-1);

std::mutex legacyCodePageMutex;
std::string legacyCodePage{fallbackCharset};

std::atomic<bool> substitutionNoted{false};

void NoteSubstitution()
{
    // The exchange gives the old value, so when several threads arrive at once just one of them
    // sees false and logs.
    if (!substitutionNoted.exchange(true))
        WriteLog(LogLevel::Warning, "%s", "A charset conversion met bytes or characters it could not convert and replaced them. Further replacements are not logged.");
}

// Charset names as RFC 2978 allows them; anything else (a "/" that would pass iconv options, a
// blank, a control character) is no charset we know.
bool IsPlausibleCharsetName(std::string_view name)
{
    constexpr std::string_view allowedPunctuation = "!#$%&'+-^_`{}~.:";
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [&](char c) {
        bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return letterOrDigit || allowedPunctuation.find(c) != std::string_view::npos;
    });
}

bool IsUtf8Name(const std::string& lowerName)
{
    return lowerName == "utf-8" || lowerName == "utf8";
}

// The name to read a declared charset with: lower case, without an RFC 2231 language suffix,
// the labels that stand for windows-1252 in mail mapped to it.
std::string ReadingName(std::string_view charset)
{
    constexpr std::string_view windowsLabels[] = {"us-ascii",  "ascii",      "iso-8859-1",
                                                  "iso8859-1", "iso_8859-1", "latin1"};
    // Without a "*" find gives npos and substr takes the whole name. "ISO-8859-1*en" becomes
    // "iso-8859-1", which the list then maps to windows-1252.
    std::string name = ToLowerAscii(charset.substr(0, charset.find('*')));
    if (std::find(std::begin(windowsLabels), std::end(windowsLabels), name) !=
        std::end(windowsLabels))
        name.assign(fallbackCharset);
    return name;
}

// iconv descriptors of the calling thread, reused because opening one costs far more than a short
// conversion.
class ConverterCache {
public:
    ConverterCache() = default;
    // A copy would own the same descriptors and close them a second time in its destructor.
    ConverterCache(const ConverterCache&) = delete;
    ConverterCache& operator=(const ConverterCache&) = delete;
    ~ConverterCache() { Clear(); }

    // A descriptor in its initial state, or invalidConverter when iconv has no such conversion.
    iconv_t Get(const std::string& to, const std::string& from)
    {
        if (!IsPlausibleCharsetName(to) || !IsPlausibleCharsetName(from)) {
            // iconv_open sets errno when it fails; a name refused here does the same, so that
            // Utf8ToCodePage has an error code to report in both cases.
            errno = EINVAL;
            return invalidConverter;
        }
        // A name that passed the check holds no line feed, so two different pairs cannot give the
        // same key.
        std::string key = to + '\n' + from;
        auto found = converters_.find(key);
        if (found != converters_.end()) {
            // A call without input resets the descriptor, so no shift state of an earlier text
            // reaches the next one.
            iconv(found->second, nullptr, nullptr, nullptr, nullptr);
            return found->second;
        }
        iconv_t converter = iconv_open(to.c_str(), from.c_str());
        if (converter == invalidConverter)
            return invalidConverter;
        // A full cache is emptied at once, which closes the descriptors this thread was given
        // before. A caller must not keep one across another Get. The new descriptor is added only
        // afterwards and so stays open.
        if (converters_.size() >= maxConverters)
            Clear();
        converters_.emplace(std::move(key), converter);
        return converter;
    }

private:
    static constexpr std::size_t maxConverters = 16;

    void Clear()
    {
        for (auto& entry : converters_)
            iconv_close(entry.second);
        converters_.clear();
    }

    std::unordered_map<std::string, iconv_t> converters_;
};

// A descriptor carries conversion state, so two threads must not use the same one. The cache
// closes its descriptors when the thread ends.
ConverterCache& ThreadConverters()
{
    thread_local ConverterCache cache;
    return cache;
}

enum class Unconvertible {
    ReplaceByte,     // the source charset cannot read a byte: write U+FFFD, skip the byte
    ReplaceCharacter // the target charset lacks a character of the UTF-8 input: write "?"
};

// Converts the whole input and returns the converter to its initial state, so stateful charsets
// (ISO-2022-JP) end with their closing shift sequence.
std::string Convert(iconv_t converter, std::string_view input, Unconvertible policy)
{
    std::string output;
    output.reserve(input.size() + input.size() / 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    // Makes one iconv call and keeps whatever it wrote, even when it stopped on an error, because
    // the output up to that point is good. Gives 0 or the error number.
    auto convertInto = [&](char** source, std::size_t* sourceLeft) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = iconv(converter, source, sourceLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        return result == static_cast<std::size_t>(-1) ? errno : 0;
    };
    while (inLeft > 0) {
        int error = convertInto(&in, &inLeft);
        // E2BIG only means that the buffer is full. Its content has been appended and `in` has
        // moved on, so the next round continues from there.
        if (error == 0 || error == E2BIG)
            continue;
        NoteSubstitution();
        if (error == EILSEQ && policy == Unconvertible::ReplaceByte) {
            output.append(kReplacementCharUtf8);
            // iconv leaves `in` at the start of the sequence it refused. Stepping over one byte
            // lets the following bytes be tried afresh.
            ++in;
            --inLeft;
        } else if (error == EILSEQ) {
            std::size_t position = static_cast<std::size_t>(in - input.data());
            // The whole character is skipped, since its remaining bytes would otherwise be refused
            // one by one. A three-byte character such as U+4E2D thus gives a single "?" in
            // windows-1252.
            ReadUtf8Char(input, position);
            std::size_t skipped = position - static_cast<std::size_t>(in - input.data());
            in += skipped;
            inLeft -= skipped;
            // The mark goes through the converter too, so that it comes out in the target's
            // encoding and shift state: in UTF-16LE, for instance, it takes two bytes.
            char questionMark[] = "?";
            char* mark = questionMark;
            std::size_t markLeft = 1;
            convertInto(&mark, &markLeft);
        } else {
            // An incomplete sequence at the end of the input.
            if (policy == Unconvertible::ReplaceByte)
                output.append(kReplacementCharUtf8);
            inLeft = 0;
        }
    }
    convertInto(nullptr, nullptr);
    return output;
}

} // namespace

std::string GetDefaultCharset()
{
    return "utf-8";
}

void SetLegacyCodePage(const std::string& charset)
{
    if (!IsKnownCharset(charset))
        ThrowZqkException("The code page \"" + charset + "\" is not known to this system.");
    std::lock_guard lock(legacyCodePageMutex);
    legacyCodePage = charset;
}

std::string GetLegacyCodePage()
{
    // The returned copy is made while the lock is held, so a concurrent SetLegacyCodePage cannot
    // change the string during the read.
    std::lock_guard lock(legacyCodePageMutex);
    return legacyCodePage;
}

bool IsKnownCharset(std::string_view charset)
{
    std::string name = ToLowerAscii(charset);
    return IsUtf8Name(name) || ThreadConverters().Get("UTF-8", name) != invalidConverter;
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset)
{
    if (bytes.empty())
        return {};
    std::string name = ReadingName(charset);
    if (IsUtf8Name(name))
        return RepairUtf8(bytes);
    iconv_t converter = ThreadConverters().Get("UTF-8", name);
    if (converter == invalidConverter)
        converter = ThreadConverters().Get("UTF-8", std::string(fallbackCharset));
    if (converter == invalidConverter)
        return RepairUtf8(bytes);
    return Convert(converter, bytes, Unconvertible::ReplaceByte);
}

std::string UndeclaredTextToUtf8(std::string_view bytes)
{
    // The byte 0xE9 alone, "é" in windows-1252, is not valid UTF-8 and so goes to the legacy code
    // page; the pair 0xC3 0xA9 is valid and stays "é".
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return CharsetToUtf8(bytes, GetLegacyCodePage());
}

std::string Utf8ToCodePage(std::string_view text, std::string_view charset)
{
    if (text.empty())
        return {};
    std::string name = ToLowerAscii(charset);
    // Convert steps over whole UTF-8 characters under the policy used below, so its input has to
    // be well formed first.
    std::string repaired = RepairUtf8(text);
    if (IsUtf8Name(name))
        return repaired;
    iconv_t converter = ThreadConverters().Get(name, "UTF-8");
    if (converter == invalidConverter)
        ThrowZqkException(InternalErrorText(), errno);
    return Convert(converter, repaired, Unconvertible::ReplaceCharacter);
}

std::string WideToCodePage(std::u16string_view text, std::string_view charset)
{
    return Utf8ToCodePage(Utf16ToUtf8(text), charset);
}

std::u16string CodePageToWide(std::string_view bytes, std::string_view charset)
{
    return Utf8ToUtf16(CharsetToUtf8(bytes, charset));
}
