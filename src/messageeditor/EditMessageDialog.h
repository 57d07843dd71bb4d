// CEditMessageDialog: the message editor run modally over one stored message (a follow-up, a
// reply of a list's pages, the template of a queued job). The recipient of such a message is
// decided when it is sent, never typed: "To" is read-only and the window saves instead of
// sending. It is its own host; the holder changes only when the user saves.
#pragma once

#include "messageeditor/MessageEditorWindow.h"

namespace DataLayer {
class CMessageInMem;
}

class CEditMessageDialog : public CMessageEditorWindow, public CMessageEditorWindow::Host {
public:
    // The holder is not owned and outlives the dialog. A stored "$PML=<name>" keeps its name;
    // any other "To" becomes "$PML=".
    CEditMessageDialog(DataLayer::CMessageInMem& holder, QWidget* parent,
                       HtmlEditorFactory htmlEditors = {});

    // The catalogue the field panel and the insert dialogs offer; the common one until set.
    void SetDataFields(std::shared_ptr<CDataFieldsEnumerator> catalogue);

    // Runs the dialog; QDialog::Accepted once the message was saved into the holder.
    int Run();

    void OnCommit(CMimeMessageComposer& composer, CMessageEditorWindow& window) override;
    void OnClose(CMessageEditorWindow& window) override;
    std::shared_ptr<CDataFieldsEnumerator> GetDataFields() override;
    void OnTestMailing(CMimeMessageComposer&, CMessageEditorWindow&) override {}
    bool CanTestMailing() override { return false; }

private:
    DataLayer::CMessageInMem& holder_;
    std::shared_ptr<CDataFieldsEnumerator> catalogue_;
};
