// A message of a rule or follow-up while it is edited or applied: either standing alone or bound
// to the message template it was loaded from, with a modified flag that decides whether saving it
// back into that same template needs a write. Copies own copies of the template.
#pragma once

#include "datalayer/CMessageTemplate.h"

#include "mime/Message.h"

#include <optional>
#include <string>

namespace DataLayer {

class CMessageInMem {
public:
    CMessageInMem() = default;
    explicit CMessageInMem(const CMessageTemplate& source) { LoadFrom(source); }

    // The attached template's message when there is one, else the message's own. Editing through
    // this reference does not count as a change.
    CMessage& GetMessage();
    const CMessage& GetMessage() const;

    // The editing operations; each marks the message modified.
    void SetBody(const std::string& text, bool html);
    void SetShouldAddTrackingId(bool add);
    // Replaces the content by a parsed copy of the message's whole MIME text.
    void SetMessage(const CMessage& message);
    bool IsModified() const { return modified_; }

    // Attaches a copy of the template; the own message is emptied and the modified flag cleared.
    void LoadFrom(const CMessageTemplate& source);
    // Into the attached template itself (same URI): written only when modified. Into any other
    // template: always written. The modified flag is cleared once the write succeeded; a refused
    // write (a read-only template) raises and leaves it as it was.
    void SaveTo(CMessageTemplate& target);
    // SaveTo the attached template; the Internal error when none is attached.
    void Save();
    // The Internal error when no template is attached.
    std::string GetTemplateUri() const;

private:
    bool modified_ = false;
    CMessage ownMessage_;
    std::optional<CMessageTemplate> attachedTemplate_;
};

} // namespace DataLayer
