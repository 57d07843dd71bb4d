// CMimeText: a text/plain or text/html part. Callers set and get plain UTF-8 text; the part
// chooses the transfer encoding (7bit, or quoted-printable for long lines and 8-bit text, then
// labelled with the default charset) on the way in, and decodes and converts from the declared
// charset on the way out.
#pragma once

#include "mime/MimeEntity.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CMimeText : public CMimeEntity {
public:
    // "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", an empty body.
    CMimeText();
    explicit CMimeText(EmptyHeaderTag) {}
    // A copy of a part whose joins are still open holds the joined text, encoded.
    CMimeText(const CMimeText& other);
    CMimeText& operator=(const CMimeText& other);

    std::shared_ptr<CMimeEntity> Clone() const override;
    // Joins the other text's body to this one when both are text/plain or both text/html:
    // "\n<br>\n<hr>\n" between HTML texts, a line of 80 hyphens between plain ones. Inside a
    // TextJoinBatch the joined text is encoded when the batch finishes.
    bool Append(const std::shared_ptr<CMimeEntity>& other) override;
    // The body decoded by its transfer encoding and converted to UTF-8 from its charset (text
    // without a charset is read as UTF-8 when it is valid UTF-8, else in the legacy code page).
    std::string GetBody() const override;
    // Stores the text (CR LF made LF) as 7bit when every line is shorter than 72 characters and
    // it has no 8-bit byte, else as quoted-printable, with the default charset for 8-bit text.
    void SetBody(std::string_view text) override;
    // Adds text after or before the text of the body, which is then encoded again as a whole.
    void AppendBody(std::string_view text) override;
    void PrependBody(std::string_view text) override;

    // Sets the "charset" parameter of "Content-Type" to the name in double quotes
    // ("Content-Type" becomes text/plain first when it is absent or empty).
    void SetCharset(std::string_view charset);
    // The declared charset contains the text (case ignored): "utf-8" matches "UTF-8" and a
    // quoted "utf-8".
    bool HasCharset(std::string_view text) const;
    // The declared charset (unquoted, trimmed); "" when there is none.
    std::string GetCharset() const;

    // Calls the transformer with the body text and whether the part is HTML, then stores the
    // changed text. An empty transformer throws std::bad_function_call.
    using BodyTransformer = std::function<void(std::string& text, bool isHtml)>;
    bool TransformBody(const BodyTransformer& transformer);

    // Encodes the text joined inside a batch; nothing when no join is open.
    void FinishJoins();

private:
    std::optional<std::string> joinedText_; // the text while joins are open
};

// Joining texts one after another re-encodes the whole growing text each time; a message with
// thousands of small text parts would take minutes. Inside a batch (one per thread at a time,
// nested batches stack) joins only gather the text, and Finish encodes each joined part once. The
// multipart parser opens one for every multipart; a part with open joins must not be rendered
// before the batch finishes.
class TextJoinBatch {
public:
    TextJoinBatch();
    ~TextJoinBatch();
    TextJoinBatch(const TextJoinBatch&) = delete;
    TextJoinBatch& operator=(const TextJoinBatch&) = delete;

    // Encodes every part joined in this batch that still exists.
    void Finish();

    // The batch open on this thread, or null.
    static TextJoinBatch* Current();
    void Add(std::weak_ptr<CMimeEntity> part) { parts_.push_back(std::move(part)); }

private:
    TextJoinBatch* previous_;
    std::vector<std::weak_ptr<CMimeEntity>> parts_;
};

// True when a line (a run without CR and LF) has 72 or more characters, or a byte is above 0x7F.
bool NeedsQuotedPrintable(std::string_view text);
