// CMimeText: a text/plain or text/html part. Callers set and get plain UTF-8 text; the part
// chooses the transfer encoding (7bit, or quoted-printable for long lines and 8-bit text, then
// labelled with the default charset) on the way in, and decodes and converts from the declared
// charset on the way out.
#pragma once

#include "mime/MimeEntity.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CMimeText : public CMimeEntity {
public:
    // "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", an empty body.
    CMimeText();
    explicit CMimeText(EmptyHeaderTag) {}

    std::shared_ptr<CMimeEntity> Clone() const override;
    // Joins the other text's body to this one when both are text/plain or both text/html:
    // "\n<br>\n<hr>\n" between HTML texts, a line of 80 hyphens between plain ones.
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
    // The declared charset contains the text (case ignored): "utf-8" matches "UTF-8" and
    // "\"utf-8\"".
    bool HasCharset(std::string_view text) const;
    // The declared charset without quotes; "" when there is none.
    std::string GetCharset() const;

    // Calls the transformer with the body text and whether the part is HTML, then stores the
    // changed text. An empty transformer throws std::bad_function_call.
    using BodyTransformer = std::function<void(std::string& text, bool isHtml)>;
    bool TransformBody(const BodyTransformer& transformer);
};

// True when a line (a run without CR and LF) has 72 or more characters, or a byte is above 0x7F.
bool NeedsQuotedPrintable(std::string_view text);
