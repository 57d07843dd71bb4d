/*
 * Wraps one template of a store and guards its writes: Save and Delete check the read-only flag
 * before passing the call on, while SetMessage and the non-const GetMessage do not check it.
 * Opening and cloning both go through Require, which turns a null result into an exception, so the
 * other methods use the pointer without a test.
 */
#include "datalayer/CMessageTemplate.h"

#include "utility/log/DebugTrace.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <utility>

namespace {

std::shared_ptr<DataLayer::ITemplate> Require(std::unique_ptr<DataLayer::ITemplate> opened)
{
    if (!opened)
        ThrowZqkException(InternalErrorText(), 0);
    return opened;
}

[[noreturn]] void RefuseWrite(const char* text)
{
    DebugTraceLocation();
    DebugTrace("%s\n", text);
    ThrowZqkException(text, 0);
}

} // namespace

CMessageTemplate::CMessageTemplate(const std::string& uri, bool readOnly,
                                   DataLayer::ITemplateStore& store)
    : readOnly_(readOnly), template_(Require(store.OpenTemplate(uri)))
{
}

// template_ is a shared pointer, so a member-wise copy would let two objects edit one template.
CMessageTemplate::CMessageTemplate(const CMessageTemplate& other)
    : readOnly_(other.readOnly_), template_(Require(other.template_->Clone()))
{
}

CMessageTemplate& CMessageTemplate::operator=(const CMessageTemplate& other)
{
    if (this != &other) {
        // Cloning comes first because it can throw: the object then still has its old template and
        // the flag that goes with it.
        template_ = Require(other.template_->Clone());
        readOnly_ = other.readOnly_;
    }
    return *this;
}

CMessageTemplate::~CMessageTemplate() = default;

void CMessageTemplate::Save()
{
    if (readOnly_)
        RefuseWrite("Internal error: Attempt to save readonly CMessageTemplate instance.");
    template_->Save();
}

void CMessageTemplate::Delete()
{
    if (readOnly_)
        RefuseWrite("Internal error: Attempt to delete readonly message template.");
    template_->Delete();
}

std::string CMessageTemplate::GetUri() const
{
    return template_->GetUri();
}

const CMessage& CMessageTemplate::GetMessage() const
{
    // The constness of this method does not pass through the pointer, so as_const is needed to
    // reach the template's const overload.
    return std::as_const(*template_).GetMessage();
}

CMessage& CMessageTemplate::GetMessage()
{
    return template_->GetMessage();
}

void CMessageTemplate::SetMessage(const CMessage& message)
{
    template_->SetMessage(message);
}
