// "Dial-up" of the options sheet, and the dial-up page of the first-run wizard: the dial-up
// helper's phone book, the default connection the engine dials, when it dials, and whether it
// hangs up after sending and receiving. Nothing is stored before Store (the sheet's OK, the
// wizard's Next or Finish); phone-book changes are the helper's and stay at once.
//
// The helper runs on a worker thread, one call at a time, while the page says what it waits for
// and keeps its phone-book buttons disabled; the answer comes back as a queued call. Closing the
// page, or a new call, asks a call still running to end its helper and drops its answer; the GUI
// thread never waits for that: the program's exit does (WaitForEndingCalls). A list that cannot
// be read while the page loads disables the page and shows why; what the list left out (see
// ListRasEntries) is said under it; a failed Add, Edit or Delete shows its error in a box.
#pragma once

#include "controls/PropertyPageExt.h"
#include "engine/DialUpHelper.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

class CConnectionProp : public CPropertyPageExt {
public:
    // `caption`: "Dial-&up" in the options sheet, "Pursuivo Setup" in the wizard.
    explicit CConnectionProp(const QString& caption, QWidget* parent = nullptr);
    ~CConnectionProp() override;

    // Reads the settings into the controls and the helper's entries into the list.
    void LoadSettings();
    // Writes the default connection, the dial choice and the hang-up choice.
    void Store();

    // How long the helper may take (tests shorten the bounds).
    void SetHelperLimits(const RasHelperLimits& limits) { limits_ = limits; }
    // A helper call runs.
    bool IsBusy() const { return busy_; }

    // The calls of every page, also of pages that are gone, not yet waited for; the exit waits
    // for them to end, so that no helper outlives the program.
    static std::size_t PendingCalls();
    static void WaitForEndingCalls();

protected:
    void BuildPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The helper's answer on the GUI thread: the error text, empty on success.
    using Finished = std::function<void(const std::string& error)>;
    // Runs the work (given the bounds and the call's stop token) on the worker; a call still
    // running is ended first and its answer dropped.
    void RunHelper(std::function<void(const RasHelperLimits&)> work, Finished finished);
    // Reads the entries again; `loading` matches the default against them, `selectRow` selects
    // that row afterwards.
    void FillConnectionList(bool loading, int selectRow = -1);
    void ShowEntries(const std::vector<std::string>& names, bool loading, int selectRow,
                     const std::string& leftOut);
    void ShowLoadFailure(const std::string& error);
    void OnAdd();
    void OnDelete();
    void OnEdit();
    void OnSetDefault();
    std::vector<std::string> SelectedNames() const;
    void WriteControls();
    void UpdateButtons();
    void ShowStatus(const QString& text);

    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* setDefault_ = nullptr;
    QLabel* default_ = nullptr;
    QLabel* status_ = nullptr;
    QButtonGroup* dial_ = nullptr;
    QCheckBox* hangUp_ = nullptr;

    std::string defaultName_; // the entry name as the helper gave it
    RasHelperLimits limits_;
    bool busy_ = false;
    unsigned call_ = 0;          // the running call's number; answers of earlier calls are dropped
    std::stop_source callStop_; // ends the running call's helper
};
