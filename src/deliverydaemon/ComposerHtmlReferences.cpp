#include "deliverydaemon/ComposerHtmlReferences.h"

#include "deliverydaemon/Composer.h"
#include "utility/files/PathText.h"
#include "utility/html/AboutPrefix.h"
#include "utility/html/HtmlPage.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kContentIdScheme = "cid:";

bool IsSchemeChar(char c, bool first)
{
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsUnreservedPathChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

std::optional<std::string> PictureMimeTypeOf(const fs::path& path)
{
    std::string extension = ToLowerAscii(GetFileExtension(path));
    if (extension == "gif")
        return "image/gif";
    if (extension == "jpeg" || extension == "jpg")
        return "image/jpeg";
    if (extension == "png")
        return "image/png";
    if (extension == "bmp")
        return "image/bmp";
    return std::nullopt;
}

bool IsStyleSheetFile(const fs::path& path)
{
    return ToLowerAscii(GetFileExtension(path)) == "css";
}

std::optional<std::string> LocalPathOfFileUrl(std::string_view url)
{
    constexpr std::string_view scheme = "file:";
    if (!StartsWithNoCase(url, scheme))
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !EqualsNoCaseAscii(host, "localhost"))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (rest.empty())
        return std::nullopt;
    return UrlUnescape(rest);
}

bool IsPathInsideFolder(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    fs::path resolvedFolder = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, error);
    if (error)
        return false;
    fs::path resolvedPath = fs::weakly_canonical(path, error);
    if (error)
        return false;
    fs::path relative = resolvedPath.lexically_relative(resolvedFolder);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

std::vector<HtmlAttribute> CMimeMessageComposer::CollectImageAttributes(const HtmlPage& page)
{
    std::vector<HtmlAttribute> references;
    std::vector<HtmlElement> images;
    if (!page.FindAttributes("background", false, references) || !page.GetImages(images))
        ThrowZqkException(InternalErrorText(), 0);
    for (const HtmlElement& image : images) {
        for (HtmlAttribute& attribute : image.GetAttributes()) {
            if (EqualsNoCaseAscii(attribute.GetName(), "src"))
                references.push_back(std::move(attribute));
        }
    }
    return references;
}

std::string CMimeMessageComposer::StripAboutPrefix(std::string_view value)
{
    if (value.starts_with("about:blank"))
        value.remove_prefix(std::string_view("about:blank").size());
    if (value.starts_with("about:"))
        value.remove_prefix(std::string_view("about:").size());
    return std::string(value);
}

std::string CMimeMessageComposer::ToLocalPath(std::string_view value, bool trim)
{
    std::string path = StripAboutPrefix(value);
    if (std::optional<std::string> local = LocalPathOfFileUrl(path))
        path = std::move(*local);
    return trim ? std::string(TrimWhiteSpace(path)) : path;
}

bool CMimeMessageComposer::IsContentIdUrl(std::string_view value)
{
    return value.starts_with(kContentIdScheme);
}

bool CMimeMessageComposer::IsUrl(std::string_view value)
{
    std::size_t colon = value.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (std::size_t index = 0; index < colon; ++index) {
        if (!IsSchemeChar(value[index], index == 0))
            return false;
    }
    return true;
}

std::string CMimeMessageComposer::PathToFileUrl(const fs::path& path)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    std::string url = "file://";
    for (char c : (error ? path : absolute).string()) {
        if (IsUnreservedPathChar(c)) {
            url += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            url += '%';
            url += hexDigits[byte >> 4];
            url += hexDigits[byte & 0x0F];
        }
    }
    return url;
}

std::string CMimeMessageComposer::GetImageMimeType(const fs::path& path)
{
    if (std::optional<std::string> type = PictureMimeTypeOf(path))
        return *type;
    ThrowZqkException(path.string() + "\n\n" + InternalErrorText(), 0);
}
