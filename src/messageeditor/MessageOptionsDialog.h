// The "Message Options" dialog: the return path, the importance and the tracking-id flag, all
// kept as header fields of the message's root so they survive templates, jobs and .eml files.
#pragma once

#include <QDialog>

#include <string>

class CMimeMessageComposer;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

inline constexpr const char* kReturnPathHeader = "X-Zqk-Return-Path-Override";
inline constexpr const char* kAddTrackingIdHeader = "X-Zqk-Should-Add-Tracking-Id";

struct MessageOptions {
    std::string returnPath;
    int importance = 1; // 0 low, 1 normal, 2 high
    bool addTrackingId = false;
};

MessageOptions ReadMessageOptions(const CMimeMessageComposer& composer);
// Writes all three; "X-Priority" always, also for Normal.
void WriteMessageOptions(CMimeMessageComposer& composer, const MessageOptions& options);

class CMessageAdvancedDialog : public QDialog {
public:
    CMessageAdvancedDialog(const MessageOptions& options, QWidget* parent);

    MessageOptions GetOptions() const;

private:
    QLineEdit* returnPath_;
    QButtonGroup* importance_;
    QCheckBox* addTrackingId_;
};

// The Advanced command: the dialog over the composer's message, written back on OK only.
void EditMessageOptions(CMimeMessageComposer& composer, QWidget* parent);
