// CreateMimeEntity: the part class a MIME text's header asks for, parsed from the text. Message
// parsing and the multiparts use it for every part of received mail, so it takes any input:
//
// - message/* parts without an attachment disposition stay plain CMimeEntity (readable bodies);
//   other attachments (by IsAttachmentPart, whatever the media type) become CMimeAttachment; multipart
//   types become CMimeMultipartAlternative, CMimeMultipartRelated, CMimeMultipartSecure (signed,
//   encrypted) or (any other subtype) CMimeMultipartMixed; other text types CMimeText; everything else a plain CMimeEntity;
// - a multipart whose body holds no delimiter, or that lies more than kMaxMimeNestingDepth levels
//   deep, is kept as a plain CMimeEntity with its body unparsed, so it renders as it came;
// - parts that the outermost multipart refuses (an attachment inside a multipart/alternative)
//   are kept: the multipart is wrapped in a new multipart/mixed that holds them behind it and
//   takes over its non-Content header fields.
#pragma once

#include "mime/MimeEntity.h"

#include <memory>
#include <string_view>

inline constexpr int kMaxMimeNestingDepth = 100;
// The parts of one message that go through the rules of their multiparts (merging, joining,
// canonical order), far more than real mail holds. Later parts are kept in the order they come,
// so a crafted message of many small parts costs time in proportion to its size.
inline constexpr int kMaxRuledMimeParts = 1000;

std::shared_ptr<CMimeEntity> CreateMimeEntity(std::string_view text);

// How many CreateMimeEntity calls are running on this thread: 0 outside parsing.
int MimeParseDepth();

// The budget of ruled parts of the message being parsed on this thread. The outermost scope of a
// parse (CreateMimeEntity, or a multipart parsed directly) opens it; nested scopes share it.
class MimePartBudget {
public:
    MimePartBudget();
    ~MimePartBudget();
    MimePartBudget(const MimePartBudget&) = delete;
    MimePartBudget& operator=(const MimePartBudget&) = delete;

    // Takes one part from the budget; false once it is spent.
    static bool TakePart();
    static bool IsSpent();
};
