/*
 * Holds a copy of one link between the dialog and its caller, who takes the result with GetLink.
 * The static helpers convert text only; the setters do the checking and leave the link unchanged
 * when they throw.
 */
#include "clicktracking/LinkEditor.h"

#include "datalayer/MergeVariables.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

namespace LinkTracker {

namespace {

constexpr std::string_view kHttp = "http://";

} // namespace

void CLinkEditor::UpdateView()
{
    if (!view_)
        return;
    view_->SetId(link_.GetId());
    view_->SetUrl(link_.GetUrl());
    view_->SetImpressions(link_.GetImpressions());
    view_->SetClicks(link_.GetClicks());
}

void CLinkEditor::SetId(const std::string& id)
{
    // Trimming serves the test only; spaces around a name are stored.
    if (TrimWhiteSpace(id).empty())
        ThrowZqkException("Name of the link must not be empty", 0);
    link_.SetId(id);
}

void CLinkEditor::SetUrl(const std::string& url)
{
    if (TrimWhiteSpace(url).empty())
        ThrowZqkException("The URL must not be empty", 0);
    link_.SetUrl(url);
}

std::string CLinkEditor::UrlForEditing(std::string_view url)
{
    if (StartsWithNoCase(url, kHttp))
        url.remove_prefix(kHttp.size());
    return std::string(url);
}

std::string CLinkEditor::UrlFromEditing(std::string_view text)
{
    if (TrimWhiteSpace(text).empty() || StartsWithNoCase(text, kHttp) ||
        StartsWithNoCase(text, "https://"))
        return std::string(text);
    return std::string(kHttp) + std::string(text);
}

std::string CLinkEditor::MergeFieldOf(std::string_view name)
{
    return MakeVariablePlaceholder("LINK: " + std::string(name));
}

} // namespace LinkTracker
