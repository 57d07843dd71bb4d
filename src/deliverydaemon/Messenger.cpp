/*
 * Turns each kind of mail request into a job of the messenger's transaction. A typical request
 * opens a variable scope, obtains a job, sets its name, accounts and return path, fills the merge
 * variables, adds the recipients and saves. Jobs come either by template URI, where an existing
 * one may be reused, or newly made from a message. Variables have to be in place before a
 * recipient is added, since they are saved with it. The work stays with the transaction until the
 * caller commits or discards it.
 */
#include "deliverydaemon/Messenger.h"

#include "deliverydaemon/MessengerImpl.h"
#include "deliverydaemon/OriginalMessageVariables.h"
#include "deliverydaemon/VariableScope.h"

#include "datalayer/MergeVariableArchive.h"
#include "engine/AutomaticReplyMark.h"
#include "engine/DataFieldValues.h"
#include "engine/LinkTrackingVariables.h"
#include "utility/address/AddressTexts.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

namespace DeliveryDaemon {

// Every request saves its job at the end, so that a recipient the job store refuses is reported
// to the caller here rather than dropped silently when the job object goes.

Messenger::Messenger(DataLayer::BlockedAddressMapper& blockedAddresses, IJobStore& mainJobStore,
                     ITemplateStore& mainTemplateStore)
    : impl_(std::make_unique<Impl>(blockedAddresses, mainJobStore, mainTemplateStore))
{
}

// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it.
Messenger::~Messenger() = default;

void Messenger::SendMessage(const DataLayer::CMessageInMem& messageTemplate,
                            const DataLayer::CMailingList& list, bool toActiveMembers,
                            bool toInactiveMembers, const StringList& accountIds,
                            const std::vector<std::string>& addressLines,
                            const std::string& returnPath, const std::string& jobName,
                            const std::string& variables)
{
    // Stands ahead of the first variable call and lives until the function returns, also when an
    // exception ends it early, so it spans all variables this request sets.
    FreshVariables scope;
    LoadVariables(variables);
    // The job found may be one an earlier request with the same template filled, so the name,
    // accounts and return path are written again on every call.
    std::unique_ptr<IJob> job = impl_->transaction.FindOrCreateJob(messageTemplate.GetTemplateUri());
    Impl::SetJobSettings(jobName.empty() ? "Message to subscribers" : jobName, list, accountIds,
                         *job);
    job->SetReturnPath(returnPath);
    SetListVariables(list);
    SetOriginalMessageVariables(messageTemplate.GetMessage());
    SetLinkTrackingVariables();
    impl_->AddListRecipients(list, toActiveMembers, toInactiveMembers, addressLines, *job);
    job->Save();
}

void Messenger::Reply(const CMessage& incoming, const DataLayer::CMessageInMem& messageTemplate,
                      const DataLayer::CMailingList& list, const std::string& recipient,
                      const std::string& returnPath, const std::string& variables)
{
    FreshVariables scope;
    LoadVariables(variables);
    // The recipient is the one given, else the incoming message's Reply-To, else its From.
    std::string to = recipient;
    if (to.empty())
        to = incoming.GetReplyTo();
    if (to.empty())
        to = incoming.GetFrom();
    std::unique_ptr<IJob> job = impl_->transaction.FindOrCreateJob(messageTemplate.GetTemplateUri());
    Impl::SetJobSettings("Reply", list, StringList(), *job);
    job->SetReturnPath(returnPath);
    // Taken from the message being answered, whereas SendMessage takes these variables from the
    // template's own message.
    SetOriginalMessageVariables(incoming);
    SetLinkTrackingVariables();
    // Saved with the recipient: the reply's job and template serve other mail too.
    MarkVariablesAsAutomaticReply();
    NoteAnsweredMessage(incoming);
    // The chosen text may hold a display name beside the address, so it is split into the two
    // parts the job wants.
    impl_->AddRecipientUnlessBlocked(ExtractEmailAddress(to), ExtractDisplayName(to), true, *job);
    job->Save();
}

void Messenger::RedirectMessage(const CMessage& incoming, const std::string& recipient,
                                const StringList& accountIds, const std::string& returnPath)
{
    FreshVariables scope;
    // The envelope of a queued message takes "CC" and "BCC" as recipients too.
    CMessage copy = incoming;
    copy.RemoveHeader("CC");
    copy.RemoveHeader("BCC");
    std::unique_ptr<IJob> job = impl_->transaction.CreateMessageJob(copy);
    job->SetOutAccountIds(accountIds);
    job->SetName("Forwarded message");
    job->SetReturnPath(returnPath);
    // No recipient has been added yet, so a failure here concerns the job and its settings; the
    // save at the end covers the recipient.
    job->Save();
    // Reads the message as it arrived, not the copy that has lost its CC and BCC headers.
    SetOriginalMessageVariables(incoming);
    SetLinkTrackingVariables();
    impl_->AddRecipientUnlessBlocked(ExtractEmailAddress(recipient), ExtractDisplayName(recipient),
                                     false, *job);
    job->Save();
}

void Messenger::ForwardMessage(const CMessage& message, const DataLayer::CMailingList& list,
                               bool toActiveMembers, bool toInactiveMembers,
                               const std::vector<std::string>& addressLines,
                               const std::string& returnPath)
{
    FreshVariables scope;
    // The job is made from the message itself, so there is no template URI to share with other
    // requests, and no saved variables are loaded.
    std::unique_ptr<IJob> job = impl_->transaction.CreateMessageJob(message);
    Impl::SetJobSettings("Forwarded message", list, StringList(), *job);
    job->SetReturnPath(returnPath);
    SetOriginalMessageVariables(message);
    SetListVariables(list);
    SetLinkTrackingVariables();
    impl_->AddListRecipients(list, toActiveMembers, toInactiveMembers, addressLines, *job);
    job->Save();
}

void Messenger::CommitWithProgress(const Progress& progress)
{
    impl_->transaction.Commit(progress);
}

void Messenger::Commit()
{
    impl_->transaction.Commit({});
}

void Messenger::Discard()
{
    impl_->transaction.Renew(true);
}

std::shared_ptr<IJob> Messenger::SendFollowUp(const std::string& followUpName,
                                              const DataLayer::CMessageInMem& messageTemplate,
                                              const MemberDaemon::MemberRecord& member,
                                              const std::string& returnPath,
                                              const std::string& variables,
                                              const StringList& sourceListGuids,
                                              const StringList& accountIds,
                                              std::shared_ptr<IJob> openJob)
{
    FreshVariables scope;
    const std::string templateUri = messageTemplate.GetTemplateUri();
    // Members sent in a row with one template keep using one job. A null job or a change of
    // template leads to a lookup, and the caller must carry on with the job returned.
    if (!openJob || openJob->GetTemplateUri() != templateUri)
        openJob = impl_->transaction.FindOrCreateJob(templateUri);
    openJob->SetName("Follow-up: " + followUpName);
    openJob->SetOutAccountIds(accountIds);
    openJob->SetSourceListGuids(sourceListGuids);
    openJob->SetReturnPath(returnPath);
    // Also writes the member added by the previous call. With members A, B and C on one template,
    // A is saved during B's call, B during C's, and C by the caller; a refusal of A therefore
    // surfaces in B's call.
    openJob->Save();
    // Loaded anew for each member, because the scope above lasts for one call only. It has to
    // precede adding the member, not the save above.
    LoadVariables(variables);
    SetLinkTrackingVariables();
    // The open job is saved by the next call or by the caller before it commits, so that
    // recipients are written in batches.
    impl_->AddMemberRecipient(member, false, *openJob);
    return openJob;
}

bool Messenger::CanSendTo(const std::string& address)
{
    return impl_->CanSendTo(address);
}

void Messenger::SendOptInConfirmation(const std::string& jobName,
                                      const DataLayer::CMessageInMem& messageTemplate,
                                      const std::string& address, const std::string& returnPath,
                                      const DataLayer::CMailingList& list)
{
    FreshVariables scope;
    // When the job already exists, this call's name, list and return path replace the ones it had.
    std::unique_ptr<IJob> job = impl_->transaction.FindOrCreateJob(messageTemplate.GetTemplateUri());
    Impl::SetJobSettings(jobName, list, StringList(), *job);
    job->SetReturnPath(returnPath);
    SetListVariables(list);
    SetLinkTrackingVariables();
    impl_->AddMemberByEmail(address, list, false, *job);
    job->Save();
}

void Messenger::SendTestMessage(const CMessage& message, const std::string& address,
                                const std::string& displayName, const StringList& accountIds,
                                const std::string& returnPath, const std::string& variables,
                                const std::string& sourceListGuids)
{
    FreshVariables scope;
    std::unique_ptr<IJob> job = impl_->transaction.CreateMessageJob(message);
    job->SetOutAccountIds(accountIds);
    // The lists arrive as one text here and are split at the user separators, unlike in
    // SendFollowUp, which gets them as a list.
    job->SetSourceListGuids(StringList(sourceListGuids, StringList::kUserSeparators, true));
    job->SetName("Test message");
    job->SetReturnPath(returnPath);
    job->Save();
    // The caller's variables go to the recipient directly as text instead of being loaded first,
    // so this request sets no list or link tracking variables of its own.
    job->AddRecipient(address, displayName, variables, true);
    job->Save();
}

void Messenger::SendMemberTestMessage(const CMessage& message, const std::string& address,
                                      const std::string& returnPath,
                                      const DataLayer::CMailingList& list)
{
    FreshVariables scope;
    std::unique_ptr<IJob> job = impl_->transaction.CreateMessageJob(message);
    Impl::SetJobSettings("Test message", list, StringList(), *job);
    job->SetReturnPath(returnPath);
    // Unlike SendTestMessage, the merge values come from the list and the member found by address,
    // not from a text the caller supplies.
    SetListVariables(list);
    SetLinkTrackingVariables();
    impl_->AddMemberByEmail(address, list, true, *job);
    job->Save();
}

bool Messenger::DispatchBroadcast(const std::string& jobName, const std::string& templateUri,
                                  const BroadcastTarget& target,
                                  const DataLayer::CMailingLists& lists,
                                  const std::string& returnPath, const StringList& accountIds,
                                  const ContinueCallback& keepGoing)
{
    FreshVariables scope;
    impl_->DispatchBroadcast(jobName, templateUri, target, lists, returnPath, accountIds,
                             keepGoing);
    // Reached whenever the dispatch returns normally; errors raised below leave as exceptions, so
    // the result carries no detail about them.
    return true;
}

void Messenger::ScheduleBroadcast(const std::string& jobName, const std::string& templateUri,
                                  const BroadcastTarget& target,
                                  const DataLayer::CMailingLists& /*lists*/,
                                  const std::string& returnPath, const StringList& accountIds)
{
    std::unique_ptr<IJob> job = impl_->transaction.FindOrCreateJob(templateUri);
    if (!job)
        ThrowZqkException(InternalErrorText(), 0);
    // Writes the target itself onto the job instead of adding recipients, which is why the lists
    // go unused and no variable scope is opened.
    target.ApplyToJob(jobName, returnPath, accountIds, *job);
}

std::unique_ptr<IJob> Messenger::CreatePreviewJob(const CMessage& message,
                                                  const BroadcastTarget& target,
                                                  const DataLayer::CMailingLists& lists,
                                                  const std::string& returnPath,
                                                  const ContinueCallback& keepGoing)
{
    // Stored first because both the dispatch and the lookup at the end go by the template's URI.
    const std::string templateUri = impl_->transaction.StoreTemplate(message);
    impl_->DispatchBroadcast("Message Preview", templateUri, target, lists, returnPath,
                             StringList(), keepGoing);
    // The dispatch hands back no job, so it is fetched by the same URI; the caller owns the object
    // returned.
    return impl_->transaction.FindJob(templateUri);
}

} // namespace DeliveryDaemon
