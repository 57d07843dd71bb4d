// CMessageEditorWindow: the window in which outgoing messages are written: header boxes (From,
// To, Reply-To, Cc, Bcc, Subject), one body editor at a time (HTML or plain text), the data-field
// panel and the two toolbars. It edits one message held by its own CMimeMessageComposer; what
// committing, closing and previewing mean is its Host's affair (the edit-message dialog for
// stored messages, the broadcast host for broadcasts).
//
// The composer is the master copy only at the moments the commands choose: commands that need
// the window's text call StoreToComposer first, commands that replace the message end with
// LoadFromComposer. Inline pictures of the HTML body live in a temporary folder of the window's
// own while it is open.
#pragma once

#include "browserviews/HtmlEditor.h"
#include "deliverydaemon/Composer.h"
#include "messageeditor/EditorCommands.h"
#include "messageeditor/EditorToolbars.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAddressEdit;
class CDataFieldPanel;
class CDataFieldsEnumerator;
class CMessageEdit;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace DataLayer {
class CMailingLists;
}

// The window's template id, which names its help topic; the Preview window opens it too.
inline constexpr int kMessageEditorWindowId = 323;

class CMessageEditorWindow : public QDialog {
public:
    class Host {
    public:
        virtual ~Host() = default;
        // The user committed and the header check passed.
        virtual void OnCommit(CMimeMessageComposer& composer, CMessageEditorWindow& window) = 0;
        // The user confirmed closing the window.
        virtual void OnClose(CMessageEditorWindow& window) = 0;
        virtual std::shared_ptr<CDataFieldsEnumerator> GetDataFields() = 0;
        // The user chose "Preview..." and the header check passed.
        virtual void OnTestMailing(CMimeMessageComposer& composer,
                                   CMessageEditorWindow& window) = 0;
        // False hides "Preview...".
        virtual bool CanTestMailing() = 0;
    };

    using HtmlEditorFactory = std::function<std::unique_ptr<IHtmlEditor>(QWidget* parent)>;

    // A new broadcast: an empty plain-text message to a mailing-list choice without lists.
    // Without a factory the HTML body is the browser view (CHtmlEditView).
    CMessageEditorWindow(int saveMode, Host* host, QWidget* parent,
                         HtmlEditorFactory htmlEditors = {});
    // A copy of the composer's message and recipient.
    CMessageEditorWindow(int saveMode, Host* host, const CMimeMessageComposer& composer,
                         QWidget* parent, HtmlEditorFactory htmlEditors = {});
    ~CMessageEditorWindow() override;

    // Builds the panel, the toolbars and the header boxes' completion, restores the position
    // and loads the message; runs once, at the latest when the window is first shown. The host
    // must be complete by then.
    void Initialize();

    void LoadFromComposer();
    // CZqkException when the HTML body cannot be read back from the editor: the caller stops
    // instead of going on with the old body. Local files the body refers to but the message may
    // not carry (see LocalReferencePolicy) stay references, named in a warning.
    void StoreToComposer();
    // A file the person chose with Insert Picture: the body may carry it wherever it lies.
    void RememberPickedPicture(const std::filesystem::path& file);
    // Warns of the references left out that the person was not warned of since the message was
    // opened: a page opened with a file left out warns once, not again at every save.
    void ReportRefusedReferences(const CMimeMessageComposer::RefusedReferences& refused);
    // A new message was opened: each of its refusals is news again.
    void ForgetReportedReferences();
    void SwitchToHtml();
    void SwitchToPlainText();
    // Into the focused header box, else over the body's selection.
    void InsertTextAtFocus(const std::string& text);
    void UpdateTitle();
    // 0 HTML, 1 plain text, -1 no body editor.
    int GetEditorMode() const;

    // The commit, preview and "To…" commands.
    void Commit();
    void TestMailing();
    void ChooseRecipients();

    CMimeMessageComposer& GetComposer() { return composer_; }
    const std::filesystem::path& GetTempFolder() const { return tempFolder_; }
    IHtmlEditor* GetHtmlEditor() const { return htmlEditor_.get(); }
    CMessageEdit* GetTextEditor() const { return textEditor_; }
    CEditorToolbars& GetToolbars() { return *toolbars_; }
    CEditorCommands& GetCommands() { return *commands_; }
    Host& GetHost() const { return *host_; }
    // The lists "To…" offers; the engine's store unless set.
    void SetMailingLists(const DataLayer::CMailingLists* lists) { lists_ = lists; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void LoadHtmlBody();
    void RestorePosition();
    void StorePosition();
    void RemoveBodyEditors();
    void PutBodyAfterSubject(QWidget* body);
    void ReportError(const std::string& what, const std::exception& error);
    std::vector<QLineEdit*> HeaderBoxes() const;
    void RememberAddresses() const;

    int saveMode_;
    Host* host_;
    CMimeMessageComposer composer_;
    HtmlEditorFactory htmlEditors_;
    std::filesystem::path tempFolder_;
    std::vector<std::filesystem::path> pickedPictures_; // for as long as the window is open
    std::set<std::string> reportedReferences_;
    const DataLayer::CMailingLists* lists_ = nullptr;
    bool initialized_ = false;
    bool busy_ = false;

    CAddressEdit* from_ = nullptr;
    CAddressEdit* to_ = nullptr;
    CAddressEdit* replyTo_ = nullptr;
    CAddressEdit* cc_ = nullptr;
    CAddressEdit* bcc_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPushButton* toButton_ = nullptr;
    CDataFieldPanel* fields_ = nullptr;
    QVBoxLayout* bodyArea_ = nullptr;
    std::unique_ptr<CEditorToolbars> toolbars_;
    std::unique_ptr<CEditorCommands> commands_;
    std::unique_ptr<IHtmlEditor> htmlEditor_;
    CMessageEdit* textEditor_ = nullptr;
};
