/*
 * Turns the text of one MIME part into an entity: the header is parsed into a probe, the probe's
 * fields choose the class, and the new entity takes over that header and parses the body. The
 * ParseBody of a multipart calls back in here for its parts, so the work is recursive. Counters
 * kept per thread tell a call how deep it lies and let the whole recursion share one allowance of
 * parts. Only the outermost call wraps refused parts; deeper calls leave them for the enclosing
 * multipart to collect.
 */
#include "mime/MimeEntityFactory.h"

#include "mime/MimeAttachment.h"
#include "mime/MimeMultipartAlternative.h"
#include "mime/MimeMultipartMixed.h"
#include "mime/MimeMultipartRelated.h"
#include "mime/MimeMultipartSecure.h"
#include "mime/MimeText.h"
#include "utility/log/Log.h"

namespace {

thread_local int parseDepth = 0;
thread_local int budgetScopes = 0;
thread_local int partsLeft = 0;

// Counts the CreateMimeEntity calls running on this thread.
class ParseLevel {
public:
    ParseLevel() { ++parseDepth; }
    ~ParseLevel() { --parseDepth; }
    ParseLevel(const ParseLevel&) = delete;
    ParseLevel& operator=(const ParseLevel&) = delete;
    int Depth() const { return parseDepth; }
};

std::shared_ptr<CMimeEntity> NewMultipartFor(const CMimeEntity& probe, int depth)
{
    // The outermost text has depth 1, so a multipart at depth 100 is still split, while one at
    // depth 101 stays a plain entity, which ends the recursion.
    if (depth > kMaxMimeNestingDepth) {
        WriteLog(LogLevel::Warning,
                 "A message nests its parts more than %d levels deep; the parts below that "
                 "level are kept unparsed.",
                 kMaxMimeNestingDepth);
        return std::make_shared<CMimeEntity>();
    }
    std::string subtype = probe.GetMediaSubtype();
    if (CMimeMultipartSecure::IsSecureSubtype(subtype))
        return std::make_shared<CMimeMultipartSecure>(kEmptyHeader);
    if (subtype == "alternative")
        return std::make_shared<CMimeMultipartAlternative>(kEmptyHeader);
    if (subtype == "related")
        return std::make_shared<CMimeMultipartRelated>(kEmptyHeader);
    return std::make_shared<CMimeMultipartMixed>(kEmptyHeader);
}

std::shared_ptr<CMimeEntity> NewEntityFor(const CMimeEntity& probe, int depth)
{
    std::string type = probe.GetMediaType();
    // An enclosed message is listed as an attachment but keeps its text readable (GetBody), as
    // the returned message of a bounce report is read.
    if (type == "message" && !IsAttachmentDisposition(probe.GetHeaderValue("Content-Disposition")))
        return std::make_shared<CMimeEntity>();
    // Asked before the multipart test, so a multipart sent with an attachment disposition becomes
    // one attachment and is not split.
    if (IsAttachmentPart(probe))
        return std::make_shared<CMimeAttachment>();
    // A text that names a file is that file, unless it is the whole message.
    if (type == "text" && depth > 1 && !probe.GetFileName().empty())
        return std::make_shared<CMimeAttachment>();
    if (type == "multipart")
        return NewMultipartFor(probe, depth);
    if (type == "text")
        return std::make_shared<CMimeText>(kEmptyHeader);
    return std::make_shared<CMimeEntity>();
}

// The multipart wrapped in a new multipart/mixed that also holds the parts it refused.
std::shared_ptr<CMimeEntity> KeepStrayParts(const std::shared_ptr<CMimeEntity>& entity)
{
    auto* multipart = dynamic_cast<CMimeMultipart*>(entity.get());
    if (!multipart || !multipart->HasStrayParts())
        return entity;
    auto mixed = std::make_shared<CMimeMultipartMixed>();
    // The fields must be copied before the next line strips them from the inner part, or they
    // would be lost.
    mixed->InheritHeaders(*entity);
    entity->RemoveNonContentFields();
    mixed->PushPart(entity);
    TextJoinBatch joins;
    for (const auto& stray : multipart->TakeStrayParts())
        mixed->AddPart(stray);
    if (!MimePartBudget::IsSpent())
        mixed->Normalize();
    joins.Finish();
    return mixed;
}

} // namespace

std::shared_ptr<CMimeEntity> CreateMimeEntity(std::string_view text)
{
    ParseLevel level;
    MimePartBudget budget;
    HeaderLayout layout = FindHeaderLayout(text);
    CMimeEntity probe;
    probe.ParseHeader(text.substr(0, layout.headerEnd));
    std::shared_ptr<CMimeEntity> entity = NewEntityFor(probe, level.Depth());
    entity->ReplaceHeader(probe.TakeHeader());
    // False from a multipart means that it found no body or no delimiter; its header is then
    // copied to a plain entity, which reads the same text again.
    if (!entity->ParseBody(text, layout) && dynamic_cast<CMimeMultipart*>(entity.get())) {
        auto opaque = std::make_shared<CMimeEntity>();
        opaque->ReplaceHeader(entity->GetHeader());
        opaque->ParseBody(text, layout);
        return opaque;
    }
    return level.Depth() == 1 ? KeepStrayParts(entity) : entity;
}

int MimeParseDepth()
{
    return parseDepth;
}

MimePartBudget::MimePartBudget()
{
    // Only the first scope on the thread refills the allowance; a nested one just raises the
    // count, so inner multiparts draw on what is left.
    if (budgetScopes++ == 0)
        partsLeft = kMaxRuledMimeParts;
}

MimePartBudget::~MimePartBudget()
{
    --budgetScopes;
}

bool MimePartBudget::TakePart()
{
    if (partsLeft <= 0)
        return false;
    --partsLeft;
    return true;
}

bool MimePartBudget::IsSpent()
{
    return partsLeft <= 0;
}
