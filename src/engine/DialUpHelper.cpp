/*
 * Runs the configured dial-up program within a time limit and turns the way the run ended into a
 * code and a readable reason. RunRasHelperFor does the run and fills a RasHelperRun; RunRasHelper
 * reduces that to a bool and the thread's last error. The setting is asked for at each run, and no
 * copy is kept here. IsRasAvailable looks for an executable file but starts nothing.
 */
#include "engine/DialUpHelper.h"

#include "utility/process/BoundedProcess.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/TokenizeString.h"
#include "utility/text/TrimText.h"
#include "utility/text/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// The helper's own words end up in a message box, which takes about a thousand characters.
constexpr std::size_t kLongestHelperText = 500;

bool IsExecutableFile(const std::filesystem::path& file)
{
    std::error_code error;
    // A folder can carry the execute bit too, so access alone would not do. With the error code
    // passed in, a missing file gives false instead of an exception.
    return std::filesystem::is_regular_file(file, error) && access(file.c_str(), X_OK) == 0;
}

bool IsOnSearchPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    // With PATH "/usr/bin:/bin" and the helper "dial", this tries "/usr/bin/dial" and then
    // "/bin/dial".
    for (const std::string& folder : Utility::TokenizeString(path, ":")) {
        if (IsExecutableFile(std::filesystem::path(folder) / program))
            return true;
    }
    return false;
}

// "30 seconds", "3 minutes", "1 second"; a bound of no whole second in milliseconds.
std::string DescribeBound(std::chrono::milliseconds bound)
{
    auto counted = [](long long count, const char* unit) {
        return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
    };
    const long long milliseconds = bound.count();
    // 180000 gives "3 minutes"; 90000 is no whole number of minutes and gives "90 seconds"; 1500
    // gives "1500 milliseconds".
    if (milliseconds >= 60000 && milliseconds % 60000 == 0)
        return counted(milliseconds / 60000, "minute");
    if (milliseconds % 1000 == 0)
        return counted(milliseconds / 1000, "second");
    return counted(milliseconds, "millisecond");
}

// What the helper wrote on standard error, on one line, cut short when long.
std::string HelperWords(const std::string& errors)
{
    std::string words;
    for (char c : TrimWhiteSpace(errors))
        words += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    if (words.size() > kLongestHelperText) {
        // The cut counts bytes and may split a character of several bytes, so the repair follows
        // it, before the dots are added.
        words.resize(kLongestHelperText);
        words = RepairUtf8(words) + "...";
    }
    return RepairUtf8(words);
}

} // namespace

std::string GetDialUpHelper()
{
    return std::string(TrimWhiteSpace(GetSettingString(Settings::Connection::DialUpHelper)));
}

bool IsRasAvailable()
{
    std::string helper = GetDialUpHelper();
    if (helper.empty())
        return false;
    // A setting with a slash is taken as a path and PATH is ignored; a relative one such as
    // "./dial" starts from the current folder.
    if (helper.find('/') != std::string::npos)
        return IsExecutableFile(helper);
    return IsOnSearchPath(helper);
}

RasHelperRun RunRasHelperFor(const std::vector<std::string>& options,
                             std::chrono::milliseconds bound, std::stop_token stop)
{
    RasHelperRun result;
    const std::string helper = GetDialUpHelper();
    if (helper.empty()) {
        result.code = ENOENT;
        result.reason = "No dial-up helper is set (the setting \"DialUpHelper\" of the section "
                        "[Connection] in the configuration file).";
        return result;
    }
    // The whole setting is one argument, the program itself, so options written into it are not
    // split off.
    std::vector<std::string> arguments{helper};
    arguments.insert(arguments.end(), options.begin(), options.end());
    BoundedRun run = RunBoundedProcess(arguments, bound, std::move(stop));
    // Output is kept however the run ended, so a helper that timed out may still leave some.
    result.output = std::move(run.output);
    result.outputCut = run.outputCut;
    const std::string named = "The dial-up helper \"" + helper + "\"";
    switch (run.end) {
    case BoundedRun::End::Exited:
        result.succeeded = run.exitCode == 0;
        result.code = run.exitCode;
        if (!result.succeeded) {
            result.reason = HelperWords(run.errors);
            // Blank error output trims to nothing, and the text made from the exit code takes its
            // place.
            result.helperSaidWhy = !result.reason.empty();
            if (!result.helperSaidWhy)
                result.reason = GetRasErrorText(run.exitCode);
        }
        break;
    case BoundedRun::End::TimedOut:
        result.code = ETIMEDOUT;
        result.reason =
            named + " did not finish within " + DescribeBound(bound) + " and was stopped.";
        break;
    case BoundedRun::End::Stopped:
        result.code = ECANCELED;
        result.reason = named + " was stopped before it finished.";
        break;
    case BoundedRun::End::NotStarted:
        result.code = run.startError;
        result.reason = "Cannot start \"" + helper + "\": " + FormatWin32Error(run.startError);
        break;
    }
    return result;
}

bool RunRasHelper(const std::vector<std::string>& options, std::chrono::milliseconds bound,
                  std::stop_token stop)
{
    // Cleared first, so that a success leaves no reason from an earlier call.
    ClearLastErrorMessage();
    RasHelperRun run = RunRasHelperFor(options, bound, std::move(stop));
    if (run.succeeded)
        return true;
    // For exit code 5, the helper's words "No carrier" become "No carrier (code 5)". The code is
    // not added to the other reasons: a silent helper's text already reads "Unknown RAS error
    // (code 5)".
    SetLastErrorText(run.helperSaidWhy ? run.reason + " (code " + std::to_string(run.code) + ")"
                                       : run.reason);
    return false;
}

std::string GetRasErrorText(int code)
{
    return "Unknown RAS error (code " + std::to_string(code) + ")";
}
