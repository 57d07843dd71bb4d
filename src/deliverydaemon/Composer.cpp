#include "deliverydaemon/Composer.h"

CMimeMessageComposer::CMimeMessageComposer(const CMessage& message) : message_(message)
{
}

std::string CMimeMessageComposer::GetBody() const
{
    return message_.GetBody();
}
