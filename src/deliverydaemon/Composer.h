// CMimeMessageComposer: the model behind every message editor (follow-ups, replies, broadcasts,
// test messages). It owns one message and offers an editor what it needs in its own terms: header
// fields, a plain or HTML body, and loading and saving.
//
// An HTML editor works on a page whose pictures and style sheets are files on disk, while the
// message carries them as related parts that the HTML names by "cid:" address. SetHtmlBody turns
// local references into related parts; GetHtmlPage turns "cid:" references back into files of a
// folder. Only picture files and ".css" style sheets are ever taken into a message, and an
// imported HTML file may only bring files of its own folder: every other local reference is left
// as it stands and reported, so that no file of the user's disk leaves in a message unasked.
#pragma once

#include "mime/Message.h"
#include "utility/html/HtmlNodes.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class HtmlPage;

class CMimeMessageComposer {
public:
    // A local reference of an HTML body that was not taken into the message, and why (a whole
    // sentence for the user).
    struct RefusedReference {
        std::string reference;
        std::string reason;
    };
    using RefusedReferences = std::vector<RefusedReference>;

    // A copy of the message; its "To" stays.
    explicit CMimeMessageComposer(const CMessage& message);

    const CMessage& GetMessage() const { return message_; }

    // The HTML body when there is one, else the plain body, else "".
    std::string GetBody() const;

    // Makes the text the HTML body, each local picture and style sheet a related part that the
    // body names by "cid:"; relative paths are read from the base folder (the process's current
    // folder when it is empty). Web addresses, "cid:" and other URLs stay as they are. Throws
    // CZqkException when the HTML cannot be read or a file cannot be; the message is then
    // unchanged.
    RefusedReferences SetHtmlBody(std::string_view html, const std::filesystem::path& baseFolder);
    // The whole file as the HTML body, its references read from the file's folder and refused
    // when they lead outside it.
    RefusedReferences ImportHtml(const std::filesystem::path& path);
    // A page of the body whose "cid:" references are "file:" URLs of the parts, written into the
    // folder (created when needed). The body itself stays as it is.
    std::string GetHtmlPage(const std::filesystem::path& folder);
    // Writes GetHtmlPage to the path, the pictures into "<name>_files" beside it.
    void SaveAsHtml(const std::filesystem::path& path);

    // The body holds nothing but one blank <div>: the shape of a new, empty HTML message.
    static bool IsBodyTrivial(std::string_view html);
    // The MIME type of a picture file by its extension; CZqkException naming the path for a type
    // that is no picture this program takes into messages.
    static std::string GetImageMimeType(const std::filesystem::path& path);

    // The picture references of a page: every "background" attribute, then the "src" of every
    // <img>, each in document order.
    static std::vector<HtmlAttribute> CollectImageAttributes(const HtmlPage& page);
    // A reference's value as a local path: "about:blank" and "about:" prefixes removed, a local
    // "file:" URL made a path; with `trim`, white space removed at both ends.
    static std::string ToLocalPath(std::string_view value, bool trim);
    // "about:blank" removed from the start, then "about:" (case counts).
    static std::string StripAboutPrefix(std::string_view value);
    static bool IsContentIdUrl(std::string_view value);
    // A scheme of two or more characters before a colon ("cid:", "http:", "data:").
    static bool IsUrl(std::string_view value);
    // "file://" and the absolute path, each byte outside letters, digits, "-._~/" as %XX.
    static std::string PathToFileUrl(const std::filesystem::path& path);

private:
    enum class ReferenceScope { Anywhere, InsideBaseFolder };

    RefusedReferences EmbedReferences(std::string_view html,
                                      const std::filesystem::path& baseFolder,
                                      ReferenceScope scope);
    static void EmbedImages(CMessage& message, const std::filesystem::path& baseFolder,
                            ReferenceScope scope, HtmlPage& page, RefusedReferences& refused);
    static void EmbedStyleSheets(CMessage& message, const std::filesystem::path& baseFolder,
                                 ReferenceScope scope, HtmlPage& page,
                                 RefusedReferences& refused);
    void ExportImages(const std::filesystem::path& folder, HtmlPage& page);
    void ExportStyleSheets(const std::filesystem::path& folder, HtmlPage& page);
    std::filesystem::path ExportPart(std::string_view contentIdUrl,
                                     const std::filesystem::path& folder);

    CMessage message_;
};
