// How the job store reads the message and subject of a job's template. Declared here, below the
// job store, because the engine's template repository implements it.
#pragma once

#include "mime/Message.h"

#include <string>

namespace JobDaemon {

class ITemplateSource {
public:
    virtual ~ITemplateSource() = default;

    // Raises std::runtime_error "No such template." when the URI has no template.
    virtual CMessage GetTemplateMessage(const std::string& uri) = 0;
    // "" when the URI has no template or the template no subject.
    virtual std::string GetTemplateSubject(const std::string& uri) = 0;
};

} // namespace JobDaemon
