/*
 * Runs the message editor over a stored message and writes the result back only on commit. The
 * composer is built from the holder's message together with a predefined recipient, then given to
 * the base window, which calls back through the host methods. OnCommit stores the composed message
 * and ends the modal loop as accepted; OnClose ends it as rejected and leaves the holder alone.
 */
#include "messageeditor/EditMessageDialog.h"

#include "datalayer/CMessageInMem.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "engine/DataFieldEnumerators.h"

namespace {

using Composer = CMimeMessageComposer;

// The stored predefined recipient, so that a name given to it by its owner survives the edit.
std::unique_ptr<Composer::Recipient> FixedRecipient(const CMessage& message)
{
    // An ordinary address may parse well and still not be predefined; it then falls through to the
    // default below, as an unreadable one does.
    try {
        std::unique_ptr<Composer::Recipient> stored = Composer::ParseRecipientText(message.GetTo());
        if (dynamic_cast<Composer::RecipientPredefined*>(stored.get()))
            return stored;
    } catch (const std::exception&) {
        // An unreadable "$RML=" value: the message gets the plain fixed recipient.
    }
    return std::make_unique<Composer::RecipientPredefined>();
}

Composer ComposerOf(const DataLayer::CMessageInMem& holder)
{
    const CMessage& message = holder.GetMessage();
    return Composer(message, *FixedRecipient(message));
}

} // namespace

// The base is constructed before holder_ is set, so the composer has to come from the parameter.
CEditMessageDialog::CEditMessageDialog(DataLayer::CMessageInMem& holder, QWidget* parent,
                                       HtmlEditorFactory htmlEditors)
    : CMessageEditorWindow(1, this, ComposerOf(holder), parent, std::move(htmlEditors)),
      holder_(holder), catalogue_(MakeCommonDataFields())
{
    setObjectName("editMessageDialog");
}

void CEditMessageDialog::SetDataFields(std::shared_ptr<CDataFieldsEnumerator> catalogue)
{
    catalogue_ = std::move(catalogue);
}

int CEditMessageDialog::Run()
{
    return exec();
}

void CEditMessageDialog::OnCommit(CMimeMessageComposer& composer, CMessageEditorWindow&)
{
    holder_.SetMessage(composer.GetMessage());
    done(QDialog::Accepted);
}

void CEditMessageDialog::OnClose(CMessageEditorWindow&)
{
    done(QDialog::Rejected);
}

std::shared_ptr<CDataFieldsEnumerator> CEditMessageDialog::GetDataFields()
{
    return catalogue_;
}
