// "Download Sample Message": fetches the new mail of one incoming account and lets the user pick
// one of the messages this download brought in, as a sample to test rule conditions and parse
// fields against. The download runs on a worker that reaches the dialog only through its call
// queue; the engine starts no mail cycle while the dialog is open, so it neither processes nor
// deletes the account's messages meanwhile. Closing the dialog while a download runs cancels it
// and waits for the worker; the cycles are switched on again only after it has ended.
#pragma once

#include "controls/DeferredCallQueue.h"
#include "controls/DialogExt.h"
#include "gui/status/SampleMessageList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DeferredCallTimer;
class QPushButton;
class WaitableThread;

inline constexpr int kDownloadSampleMessageDialogId = 417;

// The sample as the rule dialogs test against it: the fields From, To, Reply-To, Subject, CC,
// Date and X-Mailer that the message has (with `reducedHeader`; else its whole header), an empty
// line, and its plain text. A header that cannot be read gives no header lines.
std::string SampleMessageText(const std::string& rawMessage, bool reducedHeader);

class CDownloadSampleMessageDlg : public CDialogExt {
public:
    static constexpr const char* noAccountText =
        "Please select an incoming mail account for this autoresponder on the \"Mail Settings\" "
        "tab.";
    static constexpr const char* selectMessageText = "Please select a message.";
    static constexpr const char* nothingNewText = "No new messages on the server.";

    // Account -1 (the list reads from none) raises CZqkException with noAccountText.
    CDownloadSampleMessageDlg(std::int64_t accountId, IncomingMailManager& manager,
                              const SampleMessageListFactory& createList,
                              QWidget* parent = nullptr);
    ~CDownloadSampleMessageDlg() override;

    // The chosen message once OK was accepted (SampleMessageText).
    std::string GetSampleMessageText(bool reducedHeader) const;
    bool IsDownloading() const { return worker_ != nullptr; }

    void reject() override;

protected:
    void Validate(int& id, std::string& message) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CheckForNewMail();
    void DownloadEnded(const std::string& error);
    void SetButtonsEnabled(bool enabled);
    // Cancels a running download and waits for its worker, keeping the window responsive.
    void FinishDownload();
    std::string LoadSelectedMessage() const;

    std::int64_t accountId_;
    IncomingMailManager& manager_;
    bool cyclesWereEnabled_;
    std::unique_ptr<ISampleMessageList> list_;
    QPushButton* checkMail_;
    QPushButton* ok_;
    QPushButton* cancel_;
    DeferredCallQueue queue_;
    DeferredCallTimer* timer_;
    std::shared_ptr<std::atomic<bool>> cancelDownload_;
    std::unique_ptr<WaitableThread> worker_;
    std::string rawMessage_;
};
