/*
 * Serves three template interfaces from one mapper. Messages are read and written through
 * TemplateHandle objects, while existence checks, subjects, bulk removal and import go straight to
 * the mapper. Templates handed out keep a pointer to that mapper.
 */
#include "engine/TemplateRepository.h"

#include "engine/RepositoryTemplate.h"
#include "utility/runtime/LastError.h"

#include <stdexcept>

// signals_ is declared before mapper_, so it is constructed first and destroyed last; swapping
// them would give the mapper the address of an unconstructed object.
TemplateRepository::TemplateRepository(const std::filesystem::path& path) : mapper_(path, &signals_)
{
}

TemplateRepository::~TemplateRepository() = default;

CMessage TemplateRepository::GetTemplateMessage(const std::string& uri)
{
    // Checked first because a handle reads a missing row as an empty message.
    if (!mapper_.Exists(uri))
        throw std::runtime_error("No such template.");
    return TemplateHandle(uri, mapper_).GetMessage();
}

std::string TemplateRepository::GetTemplateSubject(const std::string& uri)
{
    return mapper_.GetSubject(uri);
}

bool TemplateRepository::Exists(const std::string& uri)
{
    return mapper_.Exists(uri);
}

void TemplateRepository::Close()
{
    mapper_.CloseAllConnections();
}

TemplateSignals& TemplateRepository::GetSignals()
{
    return signals_;
}

void TemplateRepository::Open(const std::filesystem::path& path)
{
    mapper_.Open(path);
}

std::string TemplateRepository::SaveNewTemplate(const CMessage& message)
{
    // SetMessage marks the handle loaded, so Save writes without first reading the new URI.
    TemplateHandle handle(SqliteTemplateMapper::NewUri(), mapper_);
    handle.SetMessage(message);
    handle.Save();
    return handle.GetUri();
}

void TemplateRepository::RemoveAllTemplates()
{
    mapper_.RemoveAll();
}

void TemplateRepository::CopyTemplatesFrom(DeliveryDaemon::ITemplateStore& other,
                                           const Progress& progress)
{
    // The import needs the other store's mapper, which only this class has.
    auto* source = dynamic_cast<TemplateRepository*>(&other);
    if (!source)
        throw std::invalid_argument(InvalidArgumentsText());
    mapper_.ImportFrom(source->mapper_, progress);
}

DeliveryDaemon::ITemplateStoreFactory& TemplateRepository::GetFactory()
{
    static Factory factory;
    return factory;
}

std::unique_ptr<DataLayer::ITemplate> TemplateRepository::OpenTemplate(const std::string& uri)
{
    // The template points at mapper_, so it must not be used after this repository is destroyed.
    return std::make_unique<Template>(TemplateHandle(uri, mapper_));
}

std::unique_ptr<DeliveryDaemon::ITemplateStore>
TemplateRepository::Factory::Open(const std::filesystem::path& path)
{
    return std::make_unique<TemplateRepository>(path);
}
