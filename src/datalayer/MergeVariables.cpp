#include "datalayer/MergeVariables.h"

#include "utility/html/HtmlInsertion.h"
#include "utility/html/HtmlText.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/VariablePlaceholder.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxNestingDepth = 10;

// Contexts are the calling thread's own: no other thread ever reaches them, so they need no lock.
struct VariableContext {
    VariableMap current;
    std::vector<VariableMap> saved;
};

VariableContext& Context()
{
    thread_local VariableContext context;
    ShareVariableDelimiters();
    return context;
}

bool EqualsNoCase(std::string_view left, std::string_view right)
{
    return left.size() == right.size() && StartsWithNoCase(left, right);
}

void StoreVariable(std::string_view name, std::string_view value, bool html, bool literal)
{
    CPMVariable& variable = Context().current[NormalizeVariableName(name)];
    variable.value = value;
    variable.html = html ? 1 : 0;
    variable.literal = literal;
}

void ConvertValue(CPMVariable& variable, bool targetIsHtml)
{
    std::string converted;
    if (targetIsHtml && variable.html == 0) {
        TextToHtml(variable.value, &converted, true);
        variable.value = std::move(converted);
        variable.html = 1;
    } else if (!targetIsHtml && variable.html != 0) {
        HtmlToText(variable.value, &converted);
        variable.value = std::move(converted);
        variable.html = 0;
    }
}

bool MayHoldPlaceholder(const std::string& value)
{
    return value.find(kVariableOpener) != std::string::npos &&
           value.find(kVariableCloser) != std::string::npos;
}

// One left-to-right pass that replaces each placeholder by what `lookup` gives for its name and
// the text between the previous insertion (or the start) and the placeholder; what is inserted
// is not scanned again.
template <typename Lookup> void ReplacePlaceholdersAfter(std::string& text, const Lookup& lookup)
{
    std::size_t scan = 0;
    for (;;) {
        std::size_t opener = text.find(kVariableOpener, scan);
        if (opener == std::string::npos)
            return;
        std::size_t closer = text.find(kVariableCloser, opener);
        if (closer == std::string::npos)
            return;
        std::size_t lineBreak = text.find_first_of("\r\n", opener);
        if (lineBreak != std::string::npos && lineBreak <= closer)
            return;
        std::size_t nameStart = opener + kVariableOpener.size();
        std::string value = lookup(std::string_view(text).substr(nameStart, closer - nameStart),
                                   std::string_view(text).substr(scan, opener - scan));
        text.replace(opener, closer + kVariableCloser.size() - opener, value);
        scan = opener + value.size();
    }
}

template <typename Lookup> void ReplacePlaceholders(std::string& text, const Lookup& lookup)
{
    ReplacePlaceholdersAfter(
        text, [&lookup](std::string_view name, std::string_view) { return lookup(name); });
}

// The variable's value with the placeholders in it replaced, each by a value that was expanded
// the same way first, down to `depth` levels (so a value that names itself ends). A literal
// value, at any level, goes in as it stands: outside text is never scanned, also not when a
// program value brings it in.
std::string NestedValue(const CPMVariable& variable, int depth)
{
    if (variable.literal || depth == 0 || !MayHoldPlaceholder(variable.value))
        return variable.value;
    std::string text = variable.value;
    ReplacePlaceholders(text, [depth](std::string_view name) {
        const VariableMap& current = Context().current;
        auto found = current.find(NormalizeVariableName(name));
        return found == current.end() ? std::string() : NestedValue(found->second, depth - 1);
    });
    return text;
}

} // namespace

void ShareVariableDelimiters()
{
    static std::once_flag shared;
    std::call_once(shared, [] {
        SetVariablePlaceholderDelimiters(std::string(kVariableOpener),
                                         std::string(kVariableCloser));
    });
}

bool VariableNameLess::operator()(const std::string& left, const std::string& right) const
{
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) {
                                            return static_cast<unsigned char>(ToLowerAscii(a)) <
                                                   static_cast<unsigned char>(ToLowerAscii(b));
                                        });
}

std::string NormalizeVariableName(std::string_view name)
{
    if (EqualsNoCase(name, "Sender-Email"))
        return "Email";
    if (EqualsNoCase(name, "Sender-Name") || EqualsNoCase(name, "Name"))
        return "Full-Name";
    return std::string(name);
}

void SetVariable(std::string_view name, std::string_view value, bool html)
{
    StoreVariable(name, value, html, false);
}

void SetLiteralVariable(std::string_view name, std::string_view value, bool html)
{
    StoreVariable(name, value, html, true);
}

std::string GetVariable(std::string_view name)
{
    const VariableMap& current = Context().current;
    auto found = current.find(NormalizeVariableName(name));
    return found == current.end() ? std::string() : found->second.value;
}

VariableMap& GetVariables()
{
    return Context().current;
}

void ClearVariables()
{
    Context().current.clear();
}

void PushVariables()
{
    VariableContext& context = Context();
    context.saved.push_back(context.current);
}

void PopVariables()
{
    VariableContext& context = Context();
    if (context.saved.empty())
        ThrowZqkException(InternalErrorText(), 0);
    context.current = std::move(context.saved.back());
    context.saved.pop_back();
}

void ReplaceVariables(std::string& text, const VariableValueFilter& filter)
{
    ReplacePlaceholders(text, [&filter](std::string_view name) {
        std::string value = GetVariable(name);
        return filter ? filter(value) : value;
    });
}

// Values are visited in the map's order, so a nested placeholder reads its variable already
// converted when that variable comes earlier, and not yet converted when it comes later.
void PrepareVariables(bool targetIsHtml)
{
    for (auto& [name, variable] : Context().current) {
        ConvertValue(variable, targetIsHtml);
        variable.value = NestedValue(variable, kMaxNestingDepth);
    }
}

namespace {

// Expands an HTML text: each value in the form its place needs (HtmlInsertion.h). Values in
// attributes and addresses are taken from their plain-text form, so markup in a value never
// reaches an attribute and an address carries the characters a reader saw.
void ExpandHtmlVariables(std::string& text, const VariableValueFilter& filter)
{
    PushVariables();
    VariableMap plain;
    try {
        PrepareVariables(false);
        plain = Context().current;
    } catch (...) {
        PopVariables();
        throw;
    }
    PopVariables();
    PushVariables();
    try {
        PrepareVariables(true);
        HtmlInsertionScanner scanner;
        ReplacePlaceholdersAfter(text, [&](std::string_view name, std::string_view before) {
            scanner.Advance(before);
            HtmlInsertionKind kind = scanner.Kind();
            if (kind == HtmlInsertionKind::text) {
                std::string value = GetVariable(name);
                return filter ? filter(value) : value;
            }
            auto found = plain.find(NormalizeVariableName(name));
            std::string value = found == plain.end() ? std::string() : found->second.value;
            if (filter)
                value = filter(value);
            return kind == HtmlInsertionKind::urlPart
                       ? PercentEncodeUrlComponent(value)
                       : EscapeHtmlAttributeValue(value, scanner.Unquoted());
        });
    } catch (...) {
        PopVariables();
        throw;
    }
    PopVariables();
}

} // namespace

void ExpandVariables(std::string& text, bool textIsHtml, const VariableValueFilter& filter)
{
    if (textIsHtml) {
        ExpandHtmlVariables(text, filter);
        return;
    }
    PushVariables();
    try {
        PrepareVariables(textIsHtml);
        ReplaceVariables(text, filter);
    } catch (...) {
        PopVariables();
        throw;
    }
    PopVariables();
}

void ExpandMessageVariables(CMessage& message)
{
    message.TransformText([](std::string& text, bool isHtml) { ExpandVariables(text, isHtml); });
}

std::string MakeVariablePlaceholder(std::string_view name)
{
    ShareVariableDelimiters();
    return std::string(kVariableOpener) + std::string(name) + std::string(kVariableCloser);
}
