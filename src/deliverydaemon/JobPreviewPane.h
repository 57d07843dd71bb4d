// The page of the job preview's pane: one message as an HTML page headed by a From/To/Subject
// table. An HTML message is shown with its pictures written as files beside the page; a plain one
// as its text with line breaks. Each refresh writes a new page file into a temporary folder of the
// pane, chosen at the first refresh and deleted with everything in it when the pane goes.
#pragma once

#include "mime/Message.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace MessageViewer {

class MessagePreviewEditor {
public:
    // The browser pane that shows a page file.
    class View {
    public:
        virtual ~View() = default;
        virtual void Navigate(const std::filesystem::path& page) = 0;
    };

    MessagePreviewEditor() = default;
    ~MessagePreviewEditor();
    MessagePreviewEditor(const MessagePreviewEditor&) = delete;
    MessagePreviewEditor& operator=(const MessagePreviewEditor&) = delete;

    // Not owned; may be null (pages are then written but not shown).
    void SetView(View* view) { view_ = view; }
    // Shows the message from now on (a copy), instead of "Nothing selected.".
    void SetMessage(const CMessage& message);
    void SetNothingSelected(bool nothingSelected) { nothingSelected_ = nothingSelected; }
    const std::filesystem::path& GetTemporaryFolder() const { return temporaryFolder_; }

    // The page, its pictures written into the folder.
    std::string GetPreviewHtml(const std::filesystem::path& folder) const;
    // Writes a new page file and has the view show it.
    void Refresh();

    // The first address of a header as a mailto link, after its display name when it has one;
    // every text HTML-escaped.
    static std::string FormatAddressHtml(std::string_view header);
    // The page: the header table with the three values (inserted as they are) above the body.
    static std::string BuildHeaderTable(std::string_view from, std::string_view to,
                                        std::string_view subject, std::string_view body);

private:
    CMessage message_;
    View* view_ = nullptr;
    bool nothingSelected_ = false;
    std::filesystem::path temporaryFolder_;
};

} // namespace MessageViewer
