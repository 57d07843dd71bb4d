/*
 * Fetches one page over libcurl into the caller's string and turns each kind of failure into a
 * last-error text. Every call makes its own curl handle, sets it up and runs the transfer on the
 * calling thread. While it runs, curl calls back to append body data and to ask whether to go on.
 * The result code, the size flag and then the HTTP status decide between success and a reason.
 */
#include "utility/process/UrlDownload.h"

#include "utility/process/ProgramEnd.h"
#include "utility/runtime/LastError.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// The global setup has to precede the first handle; the once-flag lets several threads start their
// first download together.
void InitializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Refers to the caller's string, so chunks land there directly. The text never grows past
// maxBytes, which keeps the subtraction in AppendBody from wrapping.
struct BoundedBody {
    std::string& text;
    std::size_t maxBytes;
    bool tooLarge = false;
};

// Returning less than was given makes curl abandon the transfer with a write error.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& body = *static_cast<BoundedBody*>(target);
    const std::size_t bytes = size * count;
    // Compares with the room left: with a bound of 10 and 8 bytes held, a chunk of 3 exceeds 2 and
    // is refused whole.
    if (bytes > body.maxBytes - body.text.size()) {
        body.tooLarge = true;
        return 0;
    }
    body.text.append(data, bytes);
    return bytes;
}

// Only exact multiples of 1 MiB are shortened: 4194304 gives "4 MB", 4194305 gives "4194305
// bytes".
std::string SizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

// Called by curl at least once a second, also while nothing arrives: non-zero abandons the transfer.
int AbandonWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    return ProgramEndRequested() || (flag && flag->load()) ? 1 : 0;
}

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// curl copies the string options, but keeps the pointers to body, errorText and cancel, so these
// three must live until the transfer is over.
void SetOptions(CURL* curl, const std::string& agent, const std::string& address,
                BoundedBody& body, char* errorText, const DownloadTimeouts& timeouts,
                const std::atomic<bool>* cancel)
{
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its time-outs, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeouts.total.count()));
    // Fewer than 1 byte per second throughout the stalled period counts as a time-out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stalled.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Stops a body whose announced length is too large before it is read; AppendBody covers
    // lengths that were not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(timeouts.maxBytes));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Progress calls are off by default, and without them AbandonWhenCancelled would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbandonWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
}

} // namespace

bool DownloadUrlToString(std::string_view agent, std::string_view address, std::string& text,
                         const DownloadTimeouts& timeouts, const std::atomic<bool>* cancel)
{
    text.clear();
    InitializeCurlOnce();
    std::unique_ptr<CURL, CurlHandleDeleter> curl(curl_easy_init());
    // A string_view need not end in a null character, which curl's C interface requires.
    std::string addressText(address);
    if (!curl) {
        SetLastErrorText("Cannot download \"" + addressText + "\": the HTTP client cannot start.");
        return false;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    BoundedBody body{text, timeouts.maxBytes};
    SetOptions(curl.get(), std::string(agent), addressText, body, errorText, timeouts, cancel);

    CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) {
        text.clear();
        text.shrink_to_fit();
        std::string reason = errorText[0] ? errorText : curl_easy_strerror(result);
        // A refusal by AppendBody reaches here as a plain write error, so the flag is needed to
        // name the real cause.
        if (body.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            reason = AnswerTooLargeText(timeouts);
        else if (result == CURLE_ABORTED_BY_CALLBACK)
            reason = "the download was abandoned because the program is ending";
        else if (result == CURLE_OPERATION_TIMEDOUT)
            reason = "the server did not answer in time (" + reason + ")";
        SetLastErrorText("Cannot download \"" + addressText + "\": " + reason);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // curl reports success for an error page too: a 404 arrives with CURLE_OK and its body in the
    // text.
    if (status < 200 || status > 299) {
        text.clear();
        SetLastErrorText("Cannot download \"" + addressText +
                         "\": the server answered with HTTP status " + std::to_string(status) +
                         ".");
        return false;
    }
    return true;
}

std::string AnswerTooLargeText(const DownloadTimeouts& timeouts)
{
    return "the answer is larger than " + SizeText(timeouts.maxBytes) + ".";
}
