/*
 * Turns a message into a preview page and hands it to the browser view as a file. Setting a
 * message triggers a refresh, which settles the temporary folder, builds the page, saves it and
 * navigates to it. The folder has to be known before the page is built, because an HTML body puts
 * its pictures there. Changing the nothing-selected flag alone redraws nothing; it takes effect at
 * the next refresh.
 */
#include "deliverydaemon/JobPreviewPane.h"
#include "utility/html/HtmlEscape.h"

#include "deliverydaemon/Composer.h"
#include "utility/address/AddressTexts.h"
#include "utility/files/Folders.h"
#include "utility/files/TempFolder.h"
#include "utility/files/TempNames.h"
#include "utility/files/TextFile.h"
#include "utility/html/HtmlText.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <initializer_list>

namespace fs = std::filesystem;

namespace MessageViewer {

namespace {

constexpr std::string_view kNothingSelected =
    "<font style=\"font-family:Tahoma;font-size:13px\">Nothing selected.</font>";

// The header table; each "%s" takes one value in order, "%%" stands for "%". The colours carry
// their "#": the pane's HTML engine reads a bare hex colour as black.
constexpr std::string_view kHeaderTable =
    "<html><body style=\"margin:0px\"><table cellpadding=0 cellspacing=0 border=0 "
    "width=\"100%%\"><tr><td><table style=\"border-bottom: solid 1px #CCCCCC\" width=\"100%%\" "
    "cellpadding=4 cellspacing=0 border=0 bgcolor=#EEEEEE><tr><td><b "
    "style=\"font-family:tahoma,arial;font-size:12px\">From</b></td><td><font "
    "style=\"font-family:tahoma,arial;font-size:12px\">%s</font></td></tr><tr><td><b "
    "style=\"font-family:tahoma,arial;font-size:12px\">To</b></td><td><font "
    "style=\"font-family:tahoma,arial;font-size:12px\">%s</font></td></tr><tr><td width=100><b "
    "style=\"font-family:tahoma,arial;font-size:12px\">Subject</b></td><td><font "
    "style=\"font-family:tahoma,arial;font-size:12px\">%s</font></td></tr></table><br></td></tr>"
    "<tr><td style=\"padding:5px\">%s</td></tr></table></body></html>";

// The format with its "%s" replaced by the values in order; the values are never read as a
// format, so a "%s" in a subject or body stays as it is.
std::string FillFormat(std::string_view format, std::initializer_list<std::string_view> values)
{
    std::string text;
    auto value = values.begin();
    for (std::size_t index = 0; index < format.size(); ++index) {
        if (format[index] == '%' && index + 1 < format.size()) {
            // Steps past the character after "%", so "100%%" becomes "100%". A "%s" with no value
            // left, or any other pair, adds nothing; a lone "%" at the very end is copied.
            char kind = format[++index];
            if (kind == 's' && value != values.end())
                text += *value++;
            else if (kind == '%')
                text += '%';
            continue;
        }
        text += format[index];
    }
    return text;
}

} // namespace

MessagePreviewEditor::~MessagePreviewEditor()
{
    // An empty path means no refresh took place, so there is nothing to delete. A failed delete is
    // only logged, since a destructor should not throw.
    if (!temporaryFolder_.empty() && !DeleteFolderRecursively(temporaryFolder_)) {
        WriteLog(LogLevel::Warning, "The preview folder \"%s\" could not be removed: %s",
                 temporaryFolder_.c_str(), GetLastErrorMessage().c_str());
    }
}

void MessagePreviewEditor::SetMessage(const CMessage& message)
{
    message_ = message;
    // Cleared before the refresh, because the page builder tests this flag first and would
    // otherwise return the notice instead of the message.
    nothingSelected_ = false;
    Refresh();
}

std::string MessagePreviewEditor::GetPreviewHtml(const fs::path& folder) const
{
    if (nothingSelected_)
        return std::string(kNothingSelected);
    std::string body;
    if (message_.HasHtml()) {
        CMimeMessageComposer composer(message_);
        body = composer.GetHtmlPage(folder);
    } else if (!TextToHtml(message_.GetPlainText(), &body, false)) {
        ThrowZqkException(InternalErrorText(), 0);
    }
    // The table takes its values verbatim, so escaping has to happen here: the two address calls
    // escape their own parts and the subject is escaped directly. The body is already HTML and
    // goes in as it is.
    return BuildHeaderTable(FormatAddressHtml(message_.GetFrom()),
                            FormatAddressHtml(message_.GetTo()), EscapeHtml(message_.GetSubject()),
                            body);
}

void MessagePreviewEditor::Refresh()
{
    // Chosen once and then kept, so the destructor has a single folder to remove however many
    // pages were written.
    if (temporaryFolder_.empty())
        temporaryFolder_ = CreateTempDirName(GetTempFolder());
    std::string page = GetPreviewHtml(temporaryFolder_);
    fs::path pageFile = CreateTempFileName(temporaryFolder_, "htm");
    // The file must be complete before navigating, as the view receives only its path.
    SaveStringToFile(page, pageFile);
    if (view_)
        view_->Navigate(pageFile);
}

std::string MessagePreviewEditor::FormatAddressHtml(std::string_view header)
{
    std::string first = GetFirstEmailAddress(header);
    std::string name = EscapeHtml(ExtractDisplayName(first));
    std::string address = EscapeHtml(ExtractEmailAddress(first));
    // The address is passed twice, once for the link target and once for the visible text. With a
    // name, the link stands in escaped angle brackets after it.
    if (name.empty())
        return FillFormat("<a href=\"mailto:%s\">%s</a>", {address, address});
    return FillFormat("%s &lt;<a href=\"mailto:%s\">%s</a>&gt;", {name, address, address});
}

std::string MessagePreviewEditor::BuildHeaderTable(std::string_view from, std::string_view to,
                                                   std::string_view subject, std::string_view body)
{
    return FillFormat(kHeaderTable, {from, to, subject, body});
}

} // namespace MessageViewer
