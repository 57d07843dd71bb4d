// CAttachmentsDialog: the file attachments of the message being edited, added and removed at
// once in the message itself, and the choice to read them again from their files before the
// message is sent. The file an attachment came from travels in "X-Wq-Attachment-Path" on its
// part, the choice in "X-Wq-Update-Attachments" on the root.
#pragma once

#include <QDialog>

class CMessage;
class QCheckBox;
class QListWidget;
class QPushButton;

inline constexpr const char* kAttachmentPathHeader = "X-Wq-Attachment-Path";
inline constexpr const char* kUpdateAttachmentsHeader = "X-Wq-Update-Attachments";

class CAttachmentsDialog : public QDialog {
public:
    // The message must outlive the dialog.
    CAttachmentsDialog(CMessage& message, QWidget* parent);

    void AddFile();
    void DeleteSelected();

private:
    void OnReloadClicked(bool checked);

    CMessage& message_;
    QListWidget* list_;
    QPushButton* delete_;
    QCheckBox* reload_;
};
