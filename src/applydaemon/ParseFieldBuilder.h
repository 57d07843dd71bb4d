// ParseFieldBuilder: the presentation model behind the parse-field dialog. It edits a working
// copy of one parse field, tells the view which form to show (the simple form of look-for text,
// separator and end, or the regular expression and format), which message to give when the input
// cannot be stored, and previews the extraction on a sample text. The target is written only by
// Apply; nothing here touches a store.
//
// Calling order: construct, SetView, Initialize, then any number of SetSimpleForm, SetRegexForm
// and SetSampleText as the user edits, Validate whenever the dialog checks its input, Apply when
// the user confirms. The dialog edits the target field name and the default value itself.
#pragma once

#include "applydaemon/ParseFieldRule.h"

#include <cstddef>
#include <string>
#include <vector>

// The dialog's side. The message texts belong to the dialog; the builder only picks the call.
class IParseFieldBuilderTargetView {
public:
    virtual ~IParseFieldBuilderTargetView() = default;
    virtual void SetChoiceLists(const std::vector<std::string>& separators,
                                const std::vector<std::string>& ends) = 0;
    virtual void ShowRegexForm(const std::string& regex, const std::string& format) = 0;
    virtual void ShowSimpleForm(const std::string& lookFor, const std::string& separator,
                                const std::string& end) = 0;
    virtual void ShowLookForTextRequired() = 0; // "Enter text to look for."
    virtual void ShowInvalidRegexSyntax() = 0;  // "Invalid regex syntax."
    virtual void ShowRegexRequired() = 0;       // "Please enter a regex."
    virtual void ShowFormatRequired() = 0;      // "Please enter a format."
    // The sample gives no value: the dialog shows the default value.
    virtual void ShowNoMatch() = 0;
    // The sample gives the value; the dialog highlights `length` characters from `start`.
    virtual void ShowMatch(std::ptrdiff_t start, std::ptrdiff_t length,
                           const std::string& value) = 0;
};

class ParseFieldBuilder {
public:
    // The target must outlive the builder.
    explicit ParseFieldBuilder(ParseFieldRule& target);
    ParseFieldBuilder(const ParseFieldBuilder&) = delete;
    ParseFieldBuilder& operator=(const ParseFieldBuilder&) = delete;

    // The view must outlive the builder; every operation below but Apply needs one and throws the
    // internal error without it.
    void SetView(IParseFieldBuilderTargetView* view) { view_ = view; }

    // Fills the choice lists, shows the form the working copy is in, and previews.
    void Initialize();
    // The pattern of the simple form with format "$1" becomes the working expression.
    void SetSimpleForm(const std::string& lookFor, const std::string& separator,
                       const std::string& end);
    // Both texts as typed.
    void SetRegexForm(const std::string& regex, const std::string& format);
    void SetSampleText(const std::string& text);

    // True when the working copy may be stored; otherwise the view gives one message.
    bool Validate();
    // Copies the working copy into the target. False, the target unchanged, without a view or
    // when Validate refuses.
    bool Apply();
    // Shows what the working copy finds in the sample: in the simple form the value alone is
    // highlighted, otherwise the whole match. An empty sample, no match or a pattern that does
    // not compile show no match.
    void UpdatePreview();

    const ParseFieldRule& GetWorkingCopy() const { return working_; }

private:
    IParseFieldBuilderTargetView& View() const;

    ParseFieldRule& target_;
    ParseFieldRule working_;
    IParseFieldBuilderTargetView* view_ = nullptr;
    std::string sample_;
};
