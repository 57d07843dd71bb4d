/*
 * Moves a whole text between a string and a file opened in text mode, which does the line end
 * conversion. Both directions run inside one wrapper that turns exceptions into a message naming
 * the path, and the Ex variants run the throwing ones through CallEx.
 */
#include "utility/files/TextFile.h"

#include "utility/runtime/LastError.h"
#include "utility/files/RetryFile.h"
#include "utility/runtime/ZqkException.h"

namespace fs = std::filesystem;

namespace {

// Runs the file work; a failure becomes "<what> \"<path>\": <reason>".
template <typename Work> void ReportingFailures(const char* what, const fs::path& path, Work&& work)
{
    std::string reason;
    try {
        work();
        return;
    } catch (const FileException& error) {
        reason = FormatExceptionMessage("%s", &error);
    } catch (const CZqkException& error) {
        reason = FormatExceptionMessage("%s", &error);
    } catch (...) {
        reason = "Unknown error";
    }
    // Reached only after a failure, since success returns from within the try.
    ThrowZqkException(std::string(what) + " \"" + path.string() + "\": " + reason);
}

} // namespace

void SaveStringToFile(std::string_view text, const fs::path& path)
{
    ReportingFailures("Error saving file", path, [&] {
        CRetryStdioFile file(path, FileMode::typeText | FileMode::modeCreate |
                                       FileMode::shareExclusive | FileMode::modeWrite);
        file.WriteString(text);
        // Closed inside the wrapped work, so that an exception from Close is reported with the
        // path too.
        file.Close();
    });
}

bool SaveStringToFileEx(std::string_view text, const fs::path& path)
{
    return CallEx("SaveStringToFileEx", [&] { SaveStringToFile(text, path); });
}

std::string LoadStringFromFile(const fs::path& path)
{
    std::string text;
    ReportingFailures("Error reading file", path, [&] {
        CRetryStdioFile file(path, FileMode::modeRead | FileMode::typeText);
        // The length on disk is an upper bound, as each CR LF shrinks to LF: "a", CR LF, "b", CR
        // LF takes 6 bytes but reads as 4. The final resize cuts the unused rest.
        text.resize(static_cast<std::size_t>(file.GetLength()));
        std::size_t filled = 0;
        while (filled < text.size()) {
            std::size_t got = file.Read(text.data() + filled, text.size() - filled);
            if (got == 0)
                break;
            filled += got;
        }
        text.resize(filled);
    });
    return text;
}

bool LoadStringFromFileEx(const fs::path& path, std::string& text)
{
    return CallEx("LoadStringFromFileEx", [&] { text = LoadStringFromFile(path); });
}
