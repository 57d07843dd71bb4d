// The job preview dialog: a thin Qt view over the job preview presenter. It shows the position
// and address of the current recipient above the message pane, and raises the presenter's
// notifications from its buttons. A failure while one recipient is shown is reported in an error
// box; the dialog stays open.
#pragma once

#include "controls/ControlAnchorLayout.h"
#include "deliverydaemon/JobPreviewPane.h"
#include "deliverydaemon/JobPreviewView.h"

#include <QDialog>

class IMessagePreview;
class QLabel;
class QPushButton;

class CJobPreviewDialog : public QDialog, public DeliveryDaemon::IJobPreviewView {
public:
    // Object names of the controls.
    static constexpr const char* previousName = "previous";
    static constexpr const char* nextName = "next";
    static constexpr const char* counterName = "counter";
    static constexpr const char* addressName = "address";
    static constexpr const char* placeholderName = "IDC_MESSAGE_VIEWER_PLACEHOLDER";
    static constexpr const char* sendPreviewName = "sendPreview";
    static constexpr const char* closeName = "close";

    explicit CJobPreviewDialog(QWidget* parent);
    ~CJobPreviewDialog() override;

    // Creates the pane, raises `initialised`, and runs the dialog unless that closed it.
    void Show() override;
    void SetRecipientCount(std::size_t count) override;
    void SetCurrentRecipient(std::size_t position, const std::string& address) override;
    void ShowMessage(const CMessage& message) override;
    void ShowError(const std::string& text) override;

    // The browser view that shows the message; none before the dialog is shown.
    QWidget* GetPreviewControl() const;
    const MessageViewer::MessagePreviewEditor& GetPane() const { return pane_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Initialise();
    void Raise(Notification& notification);
    QPushButton* AddButton(const char* name, const QString& text, QRect geometry, int anchor);
    QLabel* AddLabel(const char* name, const QString& text, QRect geometry, int anchor);

    ControlAnchorLayout layout_;
    // The pane shows its pages through the browser view.
    class PreviewNavigation : public MessageViewer::MessagePreviewEditor::View {
    public:
        void Navigate(const std::filesystem::path& page) override;
        IMessagePreview* preview = nullptr;
    };

    PreviewNavigation navigation_; // outlives the pane that calls it
    MessageViewer::MessagePreviewEditor pane_;
    QLabel* counter_ = nullptr;
    QLabel* address_ = nullptr;
    std::size_t recipientCount_ = 0;
    bool initialised_ = false;
    bool closed_ = false;
};
