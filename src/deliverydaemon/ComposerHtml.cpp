// The HTML body of the composer: local pictures and style sheets into related parts and back.
#include "deliverydaemon/Composer.h"

#include "deliverydaemon/ComposerHtmlReferences.h"
#include "deliverydaemon/LocalReferencePolicy.h"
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

// What a body may take into the message, where relative references are read from, and how a
// refusal names that folder.
struct EmbeddingRules {
    const fs::path& baseFolder;
    const LocalReferencePolicy& policy;
    std::string_view folderName;
};

// The file the rules allow, or nothing when the reference is refused (and recorded). A file that
// may be taken but cannot be read stops the whole body rather than sending a page with holes.
std::optional<LocalReferenceDecision>
JudgeReference(const EmbeddingRules& rules, std::string_view reference, const std::string& path,
               LocalReferenceKind kind, CMimeMessageComposer::RefusedReferences& refused)
{
    const std::optional<fs::path> file = LocalFileOf(path, rules.baseFolder);
    if (!file)
        return std::nullopt;
    LocalReferenceDecision decision = rules.policy.Judge(*file, kind);
    if (decision.verdict == LocalReferenceVerdict::Embed)
        return decision;
    std::string reason =
        DescribeRefusal(decision.verdict, *file, kind, std::string(rules.folderName));
    if (decision.verdict == LocalReferenceVerdict::Unreadable)
        ThrowZqkException(reason, 0);
    Refuse(refused, reference, std::move(reason));
    return std::nullopt;
}

// The bytes that were judged, never a second read of the path: the file may have been
// swapped since.
std::string EmbedJudgedFile(CMessage& message, const LocalReferenceDecision& file)
{
    return message.AddEmbeddedImage(file.resolved.filename().string(), file.content,
                                    file.mimeType);
}

void EmbedImages(CMessage& message, const EmbeddingRules& rules, HtmlPage& page,
                 CMimeMessageComposer::RefusedReferences& refused)
{
    for (HtmlAttribute& reference : CMimeMessageComposer::CollectImageAttributes(page)) {
        const std::string value = reference.GetValue();
        const std::optional<LocalReferenceDecision> file =
            JudgeReference(rules, value, CMimeMessageComposer::ToLocalPath(value, true),
                           LocalReferenceKind::Picture, refused);
        if (file)
            reference.SetValue("cid:" + EmbedJudgedFile(message, *file));
    }
}

void EmbedStyleSheets(CMessage& message, const EmbeddingRules& rules, HtmlPage& page,
                      CMimeMessageComposer::RefusedReferences& refused)
{
    std::vector<HtmlStyleSheet> sheets;
    if (!page.GetStyleSheets(sheets))
        ThrowZqkException(InternalErrorText(), 0);
    for (HtmlStyleSheet& sheet : sheets) {
        if (!sheet.IsLinked())
            continue;
        const std::string value = sheet.GetHref();
        const std::optional<LocalReferenceDecision> file =
            JudgeReference(rules, value, CMimeMessageComposer::ToLocalPath(value, false),
                           LocalReferenceKind::StyleSheet, refused);
        if (file && !sheet.SetHref("cid:" + EmbedJudgedFile(message, *file)))
            ThrowZqkException(InternalErrorText(), 0);
    }
}

} // namespace

CMimeMessageComposer::RefusedReferences
CMimeMessageComposer::SetHtmlBody(std::string_view html, const fs::path& baseFolder,
                                  const std::vector<fs::path>& pickedFiles)
{
    return EmbedReferences(html, baseFolder, LocalReferencePolicy(baseFolder, pickedFiles),
                           "the page's folder");
}

CMimeMessageComposer::RefusedReferences CMimeMessageComposer::ImportHtml(const fs::path& path)
{
    const fs::path folder = GetFolderFromPath(path);
    return EmbedReferences(LoadStringFromFile(path), folder, LocalReferencePolicy(folder),
                           "the folder of the imported file");
}

CMimeMessageComposer::RefusedReferences
CMimeMessageComposer::EmbedReferences(std::string_view html, const fs::path& baseFolder,
                                      const LocalReferencePolicy& policy,
                                      std::string_view folderName)
{
    HtmlPage page;
    LoadPage(page, html);
    // The parts are added to a copy, so that a file that cannot be read leaves the message as it
    // was instead of half rebuilt.
    CMessage draft = message_;
    if (draft.IsPlainText())
        draft.SetBody("", true); // the related parts need an HTML part to belong to
    RefusedReferences refused;
    const EmbeddingRules rules{baseFolder, policy, folderName};
    EmbedImages(draft, rules, page, refused);
    EmbedStyleSheets(draft, rules, page, refused);
    draft.SetBody(SavePage(page), true);
    message_ = draft;
    return refused;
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
