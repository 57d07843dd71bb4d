/*
 * Stores a file part's body with LF line ends and notes in sentForm_ what that changed, so that
 * GetDecodedBody can restore the sent bytes. The text body operations are disabled.
 */
#include "mime/MimeAttachment.h"

#include "mime/MessageLayout.h"

std::shared_ptr<CMimeEntity> CMimeAttachment::Clone() const
{
    return std::make_shared<CMimeAttachment>(*this);
}

std::string CMimeAttachment::GetBody() const
{
    return {};
}

void CMimeAttachment::SetBody(std::string_view) {}

void CMimeAttachment::AppendBody(std::string_view) {}

void CMimeAttachment::PrependBody(std::string_view) {}

bool CMimeAttachment::ParseBody(std::string_view text, const HeaderLayout& layout)
{
    if (layout.bodyStart == std::string_view::npos || layout.bodyStart >= text.size())
        return true;
    std::string_view raw = text.substr(layout.bodyStart);
    SentForm form;
    // A body without any line break counts as CR LF. "a\nb\n" is kept as "a\nb" with crlfLineEnds
    // false and finalLineEnd true.
    form.crlfLineEnds =
        raw.find("\r\n") != std::string_view::npos || raw.find('\n') == std::string_view::npos;
    body_ = WithLfLineEnds(raw);
    // The line end that a written multipart puts before its next delimiter.
    form.finalLineEnd = body_.ends_with('\n');
    if (form.finalLineEnd)
        body_.pop_back();
    sentForm_ = form;
    return true;
}
