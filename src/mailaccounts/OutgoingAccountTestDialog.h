// "Outgoing Mail Server - Test": sends a short message from and to addresses the user types,
// through the values of the account on screen. The send runs on a worker thread while the dialog
// keeps answering in its event loop; each run adds its lines to the log below the earlier ones.
#pragma once

#include "controls/DialogExt.h"

class QLineEdit;
class QPushButton;
class SendDaemonAccountEditor;
class TestLogPane;

class COutgoingMailAccountTestDialog : public CDialogExt {
public:
    static constexpr int kFromId = 1028;
    static constexpr int kToId = 1030;

    COutgoingMailAccountTestDialog(const SendDaemonAccountEditor& editor, QWidget* parent = nullptr);

    bool IsTestRunning() const { return running_; }

    // "Test" is the dialog's OK: it runs a test and the dialog stays open.
    void accept() override;
    // Closing waits until the running test has ended.
    void reject() override;

protected:
    void Validate(int& id, std::string& message) override;

private:
    void RunTest(const std::string& sender, const std::string& recipient);

    const SendDaemonAccountEditor& editor_;
    QLineEdit* from_;
    QLineEdit* to_;
    TestLogPane* log_;
    QPushButton* test_;
    QPushButton* close_;
    bool running_ = false;
};
