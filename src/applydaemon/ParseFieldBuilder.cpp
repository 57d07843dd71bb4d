/*
 * Holds a draft of one extraction rule while it is edited and writes it back only when confirmed.
 * Each setter changes the draft or the sample and then reruns the preview, so the view follows
 * every edit. Which form the draft is in is not stored: it is worked out from its pattern and
 * format whenever needed.
 */
#include "applydaemon/ParseFieldBuilder.h"

#include "applydaemon/ParseFieldSimpleForm.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

ParseFieldBuilder::ParseFieldBuilder(ParseFieldRule& target) : target_(target), working_(target) {}

IParseFieldBuilderTargetView& ParseFieldBuilder::View() const
{
    if (!view_)
        ThrowZqkException(InternalErrorText());
    return *view_;
}

void ParseFieldBuilder::Initialize()
{
    IParseFieldBuilderTargetView& view = View();
    view.SetChoiceLists(SimpleFormSeparators(), SimpleFormEnds());
    if (auto simple = GetParseFieldSimpleForm(working_))
        view.ShowSimpleForm(simple->lookFor, simple->separator, simple->end);
    else
        view.ShowRegexForm(working_.regex, working_.format);
    UpdatePreview();
}

void ParseFieldBuilder::SetSimpleForm(const std::string& lookFor, const std::string& separator,
                                      const std::string& end)
{
    working_.regex = ComposeParseFieldRegex(lookFor, separator, end);
    // Without exactly this format GetParseFieldSimpleForm would no longer recognise the draft as a
    // simple form.
    working_.format = "$1";
    UpdatePreview();
}

void ParseFieldBuilder::SetRegexForm(const std::string& regex, const std::string& format)
{
    working_.regex = regex;
    working_.format = format;
    UpdatePreview();
}

void ParseFieldBuilder::SetSampleText(const std::string& text)
{
    sample_ = text;
    UpdatePreview();
}

bool ParseFieldBuilder::Validate()
{
    IParseFieldBuilderTargetView& view = View();
    // The shape of the pattern decides, not the setter last called: an expression typed by hand in
    // the simple shape must have look-for text too.
    if (auto simple = GetParseFieldSimpleForm(working_)) {
        if (simple->lookFor.empty()) {
            view.ShowLookForTextRequired();
            return false;
        }
        return true;
    }
    if (working_.regex.empty()) {
        view.ShowRegexRequired();
        return false;
    }
    if (!IsValidRegex(working_.regex)) {
        view.ShowInvalidRegexSyntax();
        return false;
    }
    if (working_.format.empty()) {
        view.ShowFormatRequired();
        return false;
    }
    return true;
}

bool ParseFieldBuilder::Apply()
{
    // The view is tested first because Validate throws without one.
    if (!view_ || !Validate())
        return false;
    target_ = working_;
    return true;
}

void ParseFieldBuilder::UpdatePreview()
{
    IParseFieldBuilderTargetView& view = View();
    if (sample_.empty()) {
        view.ShowNoMatch();
        return;
    }
    int group = GetParseFieldSimpleForm(working_) ? 1 : 0;
    std::optional<ParseFieldMatch> match;
    try {
        match = MatchParseField(working_, sample_, group);
    } catch (const CZqkException&) {
        // A pattern still being typed may not compile yet; Validate reports it.
    }
    if (match)
        view.ShowMatch(match->position, match->length, match->value);
    else
        view.ShowNoMatch();
}
