/*
 * Enters five sender kinds into the registry, each as a name paired with a function that returns a
 * new sender. Kinds that need no constructor arguments share one template; the other two have
 * functions of their own.
 */
#include "senddaemon/BuiltInSenders.h"

#include "senddaemon/DirectMessageSender.h"
#include "senddaemon/MessageSenderRegistry.h"
#include "senddaemon/MockSmtpMessageSender.h"
#include "senddaemon/NullMessageSender.h"
#include "senddaemon/PopClientImpl.h"
#include "senddaemon/SmtpClientImpl.h"
#include "senddaemon/SmtpMessageSender3.h"
#include "senddaemon/SmtpMessageSender2.h"
#include "senddaemon/SmtpMessageSender2Client.h"

namespace SendDaemon {

namespace {

template <typename Sender> MessageSenderPtr Make()
{
    return MessageSenderPtr(new Sender());
}

MessageSenderPtr MakeSmtpMessageSender2()
{
    return MessageSenderPtr(new SmtpMessageSender2<CSmtpClient>(true));
}

MessageSenderPtr MakeSmtpMessageSender3()
{
    // Each call builds a fresh SMTP client and POP client and hands both to the new sender, so
    // senders made here share neither.
    return MessageSenderPtr(
        new CSmtpMessageSender3(std::make_unique<SmtpClientImpl>(), std::make_unique<PopClientImpl>()));
}

} // namespace

void RegisterBuiltInSenders(MessageSenderRegistry& registry)
{
    // A kind is paired with its own class's kName, so name and factory must change together.
    registry.Register(CNullMessageSender::kName, &Make<CNullMessageSender>);
    registry.Register(CMockSmtpMessageSender::kName, &Make<CMockSmtpMessageSender>);
    registry.Register(SmtpMessageSender2<CSmtpClient>::kName, &MakeSmtpMessageSender2);
    registry.Register(CDirectMessageSender::kName, &Make<CDirectMessageSender>);
    registry.Register(CSmtpMessageSender3::kName, &MakeSmtpMessageSender3);
}

} // namespace SendDaemon
