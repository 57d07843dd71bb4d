/*
 * Drives ShowOptionalMessage through a real message box and compares its answer with the value
 * kept under ShowMessageBox in the settings. Each test starts without a configuration file and
 * with the Qt box installed. WhenBoxShows has to come before the message, because that call
 * returns only after the box has closed.
 */
#include "controls/OptionalMessage.h"

#include "controls/QtMessageBox.h"
#include "utility/settings/Settings.h"

#include "MessageBoxDriver.h"
#include "QtTestApplication.h"

#include <QCheckBox>

namespace {

class OptionalMessageTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(GetConfigFilePath());
        InstallQtMessageBox();
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }
};

TEST_F(OptionalMessageTest, TickingTheBoxSwitchesTheMessageOffWhicheverButtonCloses)
{
    WhenBoxShows([](QMessageBox& box) {
        ASSERT_NE(box.checkBox(), nullptr);
        EXPECT_EQ(box.checkBox()->text(), "Don't show this window again");
        EXPECT_FALSE(box.checkBox()->isChecked());
        box.checkBox()->setChecked(true);
        ButtonWithText(box, "&Cancel")->click();
    });
    EXPECT_EQ(ShowOptionalMessage("X", IDOK, nullptr, "Reorder?", "", "", MB_OKCANCEL), IDCANCEL);
    // The fallback is 1, so reading 0 proves that the tick was stored, even though Cancel closed
    // the box.
    EXPECT_EQ(ReadIniInt("ShowMessageBox", "X", 1), 0);

    // Switched off: the given result comes back and no box is shown.
    bool shown = false;
    QTimer* driver = WhenBoxShows([&](QMessageBox& box) {
        shown = true;
        box.close();
    });
    EXPECT_EQ(ShowOptionalMessage("X", IDYES, nullptr, "Reorder?", "", "", MB_OKCANCEL), IDYES);
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    // No box came to use this timer, so it is removed before it can act on a box of a later test.
    delete driver;
}

TEST_F(OptionalMessageTest, AnUntickedBoxStaysOn)
{
    WhenBoxShows([](QMessageBox& box) { ButtonWithText(box, "OK")->click(); });
    EXPECT_EQ(ShowOptionalMessage("BroadcastInfo", IDCANCEL, nullptr, "Broadcast created.", "", "",
                                  MB_OK),
              IDOK);
    EXPECT_EQ(ReadIniInt("ShowMessageBox", "BroadcastInfo", 1), 1);
    WriteIniInt(5, "ShowMessageBox", "BroadcastInfo");
    EXPECT_EQ(ShowOptionalMessage("BroadcastInfo", IDNO, nullptr, "x", "", "", MB_OK), IDNO)
        << "only 1 shows the message";
}

} // namespace
