// The HTML body of the composer: local pictures and style sheets into related parts and back.
#include "deliverydaemon/Composer.h"

#include "deliverydaemon/ComposerHtmlReferences.h"
#include "utility/files/Folders.h"
#include "utility/files/PathText.h"
#include "utility/files/TextFile.h"
#include "utility/html/HtmlPage.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TrimText.h"

namespace fs = std::filesystem;

namespace {

void LoadPage(HtmlPage& page, std::string_view html)
{
    if (!page.Load(html))
        ThrowZqkException(GetLastErrorMessage(), 0);
}

std::string SavePage(HtmlPage& page)
{
    std::string html;
    if (!page.GetHtml(&html))
        ThrowZqkException(GetLastErrorMessage(), 0);
    return html;
}

void Refuse(CMimeMessageComposer::RefusedReferences& refused, std::string_view reference,
            std::string reason)
{
    WriteLog(LogLevel::Warning, "Not embedded in the message: %s", reason.c_str());
    refused.push_back({std::string(reference), std::move(reason)});
}

// The file a local reference names, or nothing when it is no local file: empty, or a URL
// ("cid:", "http:", "data:" ...) that the body keeps as it is.
std::optional<fs::path> LocalFileOf(const std::string& path, const fs::path& baseFolder)
{
    if (path.empty() || CMimeMessageComposer::IsUrl(path))
        return std::nullopt;
    fs::path file(path);
    if (file.is_relative() && !baseFolder.empty())
        file = CombinePath(baseFolder, file);
    return file;
}

// Why an imported page may not bring the file, or "" when it may.
std::string OutsideReason(const fs::path& file, const fs::path& baseFolder, std::string_view kind)
{
    if (IsPathInsideFolder(file, baseFolder))
        return {};
    return "The " + std::string(kind) + " \"" + file.string() +
           "\" lies outside the folder of the imported file.";
}

} // namespace

CMimeMessageComposer::RefusedReferences
CMimeMessageComposer::SetHtmlBody(std::string_view html, const fs::path& baseFolder)
{
    return EmbedReferences(html, baseFolder, ReferenceScope::Anywhere);
}

CMimeMessageComposer::RefusedReferences CMimeMessageComposer::ImportHtml(const fs::path& path)
{
    return EmbedReferences(LoadStringFromFile(path), GetFolderFromPath(path),
                           ReferenceScope::InsideBaseFolder);
}

CMimeMessageComposer::RefusedReferences
CMimeMessageComposer::EmbedReferences(std::string_view html, const fs::path& baseFolder,
                                      ReferenceScope scope)
{
    HtmlPage page;
    LoadPage(page, html);
    // The parts are added to a copy, so that a file that cannot be read leaves the message as it
    // was instead of half rebuilt.
    CMessage draft = message_;
    if (draft.IsPlainText())
        draft.SetBody("", true); // the related parts need an HTML part to belong to
    RefusedReferences refused;
    EmbedImages(draft, baseFolder, scope, page, refused);
    EmbedStyleSheets(draft, baseFolder, scope, page, refused);
    draft.SetBody(SavePage(page), true);
    message_ = draft;
    return refused;
}

void CMimeMessageComposer::EmbedImages(CMessage& message, const fs::path& baseFolder,
                                       ReferenceScope scope, HtmlPage& page,
                                       RefusedReferences& refused)
{
    for (HtmlAttribute& reference : CollectImageAttributes(page)) {
        std::string value = reference.GetValue();
        std::optional<fs::path> file = LocalFileOf(ToLocalPath(value, true), baseFolder);
        if (!file)
            continue;
        std::optional<std::string> type = PictureMimeTypeOf(*file);
        if (!type) {
            Refuse(refused, value,
                   "\"" + file->string() + "\" is not a picture file (gif, jpeg, png or bmp).");
            continue;
        }
        if (scope == ReferenceScope::InsideBaseFolder) {
            if (std::string reason = OutsideReason(*file, baseFolder, "picture"); !reason.empty()) {
                Refuse(refused, value, std::move(reason));
                continue;
            }
        }
        reference.SetValue("cid:" + message.AddEmbeddedImage(*file, *type));
    }
}

void CMimeMessageComposer::EmbedStyleSheets(CMessage& message, const fs::path& baseFolder,
                                            ReferenceScope scope, HtmlPage& page,
                                            RefusedReferences& refused)
{
    std::vector<HtmlStyleSheet> sheets;
    if (!page.GetStyleSheets(sheets))
        ThrowZqkException(InternalErrorText(), 0);
    for (HtmlStyleSheet& sheet : sheets) {
        if (!sheet.IsLinked())
            continue;
        std::string value = sheet.GetHref();
        std::optional<fs::path> file = LocalFileOf(ToLocalPath(value, false), baseFolder);
        if (!file)
            continue;
        if (!IsStyleSheetFile(*file)) {
            Refuse(refused, value,
                   "\"" + file->string() + "\" is not a style sheet (a \".css\" file).");
            continue;
        }
        if (scope == ReferenceScope::InsideBaseFolder) {
            if (std::string reason = OutsideReason(*file, baseFolder, "style sheet");
                !reason.empty()) {
                Refuse(refused, value, std::move(reason));
                continue;
            }
        }
        if (!sheet.SetHref("cid:" + message.AddEmbeddedImage(*file, "text/css")))
            ThrowZqkException(InternalErrorText(), 0);
    }
}

std::string CMimeMessageComposer::GetHtmlPage(const fs::path& folder)
{
    HtmlPage page;
    LoadPage(page, GetBody());
    ExportImages(folder, page);
    ExportStyleSheets(folder, page);
    return SavePage(page);
}

void CMimeMessageComposer::SaveAsHtml(const fs::path& path)
{
    fs::path companionName = RemoveFileExtension(GetFileName(path)).string() + "_files";
    fs::path companion = CombinePath(GetFolderFromPath(path), companionName);
    SaveStringToFile(GetHtmlPage(companion), path);
}

void CMimeMessageComposer::ExportImages(const fs::path& folder, HtmlPage& page)
{
    for (HtmlAttribute& reference : CollectImageAttributes(page)) {
        std::string value = reference.GetValue();
        if (IsContentIdUrl(value))
            reference.SetValue(PathToFileUrl(ExportPart(value, folder)));
    }
}

void CMimeMessageComposer::ExportStyleSheets(const fs::path& folder, HtmlPage& page)
{
    std::vector<HtmlStyleSheet> sheets;
    if (!page.GetStyleSheets(sheets))
        ThrowZqkException(InternalErrorText(), 0);
    for (HtmlStyleSheet& sheet : sheets) {
        std::string value = StripAboutPrefix(sheet.GetHref());
        if (IsContentIdUrl(value) && !sheet.SetHref(PathToFileUrl(ExportPart(value, folder))))
            ThrowZqkException(InternalErrorText(), 0);
    }
}

fs::path CMimeMessageComposer::ExportPart(std::string_view contentIdUrl, const fs::path& folder)
{
    MakeDir(folder);
    return message_.SaveImage(contentIdUrl.substr(std::string_view("cid:").size()), folder);
}

bool CMimeMessageComposer::IsBodyTrivial(std::string_view html)
{
    HtmlPage page;
    std::vector<HtmlElement> children;
    std::vector<HtmlElement> pictures;
    if (!page.Load(html) || !page.GetBodyChildren(children) || !page.GetImages(pictures))
        return false;
    // A picture has no text, yet a body showing one is not empty.
    return children.size() == 1 && children.front().GetTagName() == "div" &&
           IsAllWhiteSpace(children.front().GetInnerText()) && pictures.empty();
}
