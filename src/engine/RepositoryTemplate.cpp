/*
 * Caches a template's message in its handle on first use and writes it to the mapper only on Save;
 * Template forwards every call to the handle it holds by value. Edits made through a returned
 * reference therefore stay in memory until then.
 */
#include "engine/RepositoryTemplate.h"

#include <utility>

TemplateHandle::TemplateHandle(std::string uri, SqliteTemplateMapper& mapper)
    : uri_(std::move(uri)), mapper_(&mapper)
{
}

CMessage& TemplateHandle::GetMessage() const
{
    if (!loaded_) {
        std::string mime = mapper_->GetMime(uri_);
        CMessage message; // an empty row reads as the empty message
        if (!mime.empty())
            message.Parse(mime);
        // Marked loaded only after reading and parsing, so an exception there leaves the handle
        // unloaded and the next call reads again.
        message_ = std::move(message);
        loaded_ = true;
    }
    return message_;
}

void TemplateHandle::SetMessage(const CMessage& message)
{
    message_ = message;
    loaded_ = true;
}

void TemplateHandle::Save() const
{
    mapper_->PutMime(uri_, GetMessage().GetText());
}

void TemplateHandle::SoftDelete() const
{
    mapper_->SoftDelete(uri_);
}

Template::Template(TemplateHandle handle) : handle_(std::move(handle)) {}

std::unique_ptr<DataLayer::ITemplate> Template::Clone() const
{
    // Copies the handle, so both objects save under the same URI.
    return std::make_unique<Template>(handle_);
}

void Template::Save()
{
    handle_.Save();
}

void Template::Delete()
{
    handle_.SoftDelete();
}

std::string Template::GetUri() const
{
    return handle_.GetUri();
}

const CMessage& Template::GetMessage() const
{
    return handle_.GetMessage();
}

void Template::SetMessage(const CMessage& message)
{
    handle_.SetMessage(message);
}

CMessage& Template::GetMessage()
{
    return handle_.GetMessage();
}
