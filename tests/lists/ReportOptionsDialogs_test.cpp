// The two "Report Options" dialogs: the filters they hand to the report and the settings they
// keep.
#include "lists/ReportOptionsDialogs.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

namespace {

// Every filter the report was given, as "email=...;source=...;type=..." with "~" for regex.
class RecordingReport : public DataLayer::IActionReportFilters {
public:
    // The three setters differ only in the name under which Add notes the filter.
    void SetEmailFilter(const std::string& text, bool regex) override { Add("email", text, regex); }
    void SetSourceFilter(const std::string& text, bool regex) override
    {
        Add("source", text, regex);
    }
    void SetTypeFilter(const std::string& text, bool regex) override { Add("type", text, regex); }

    // A filter that was never set has no entry, so an empty map means that the dialog did not
    // touch the report.
    std::map<std::string, std::string> filters;

private:
    // The mark tells an empty expression, "~", from an empty plain text, "". A second call for the
    // same name replaces the first.
    void Add(const std::string& name, const std::string& text, bool regex)
    {
        filters[name] = (regex ? "~" : "") + text;
    }
};

// Sets the boxes in the order given, which matters where ticking one box clears others.
void Tick(QDialog& dialog, std::initializer_list<const char*> names, bool on)
{
    for (const char* name : names)
        Child<QCheckBox>(dialog, name)->setChecked(on);
}

TEST(ReportOptionsTest, SubscriptionReportTypesAreTheTickedActionsInOrder)
{
    // The ticked actions are joined with "|" into one expression. With none ticked it is empty,
    // but it is still handed over as an expression.
    const struct {
        std::initializer_list<const char*> ticked;
        std::string types;
    } cases[] = {
        {{"optIns", "optOuts", "added", "removed"}, "~Subscribe|Unsubscribe|Manual Add|Manual Remove"},
        {{"removed"}, "~Manual Remove"},
        {{}, "~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.types);
        RecordingReport report;
        COptInOutEventsReportDialog dialog(report);
        // The dialog opens with the choices stored by the case before it, so every box is cleared
        // before the case ticks its own.
        Tick(dialog, {"optIns", "optOuts", "added", "removed"}, false);
        Tick(dialog, c.ticked, true);
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(report.filters,
                  (std::map<std::string, std::string>{
                      {"email", ""}, {"source", "~"}, {"type", c.types}}));
    }
    // The last case ticked nothing, so its OK must have overwritten the ones stored by the first
    // case.
    EXPECT_EQ(GetSettingInt(Settings::OptInOutStats::OptIns), 0);
    EXPECT_EQ(GetSettingInt(Settings::OptInOutStats::Remove), 0);
}

TEST(ReportOptionsTest, MessageReportSourcesFollowTheKindsOfMessages)
{
    // The lazy part takes as little as it can: for "Reply to Ann" the group holds just "Reply",
    // and the rest falls to the part after it.
    const std::string replies = "(Response Message|Reply.*?).*";
    const std::string followUps = "(Follow-up: .*?).*";
    const struct {
        // A function and not a list of names, because the last case depends on the order of its
        // ticks and checks the boxes in between.
        std::function<void(QDialog&)> edit;
        std::string source;
    } cases[] = {
        {[](QDialog& d) { Tick(d, {"replies", "followUps"}, true); },
         "~" + replies + "|" + followUps},
        {[](QDialog& d) { Tick(d, {"followUps"}, true); }, "~" + followUps},
        {[](QDialog& d) {
             Tick(d, {"replies", "followUps"}, true);
             Tick(d, {"all"}, true); // clears the other two
             EXPECT_FALSE(Child<QCheckBox>(d, "replies")->isChecked());
         },
         "~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        RecordingReport report;
        CMessageEventsReportDialog dialog(report, true);
        // Clears what the previous case left in the settings before this case makes its own
        // choice.
        Tick(dialog, {"replies", "followUps", "all"}, false);
        Tick(dialog, {"filter", "regex"}, true);
        Child<QLineEdit>(dialog, "emailFilter")->setText("@example\\.org$");
        c.edit(dialog);
        Child<QPushButton>(dialog, "ok")->click();
        // The filter is used as an expression here because both boxes were ticked. The type is
        // "Send" whichever messages were chosen.
        EXPECT_EQ(report.filters,
                  (std::map<std::string, std::string>{
                      {"email", "~@example\\.org$"}, {"source", c.source}, {"type", "Send"}}));
    }
}

TEST(ReportOptionsTest, AnAutoresponderStoresNoFollowUpsAndAnUntickedFilterPassesAll)
{
    // Stored as ticked beforehand, so the 0 found at the end shows that OK wrote it.
    SetSettingInt(1, Settings::OutMsgStats::IncludeFollowUps);
    RecordingReport report;
    CMessageEventsReportDialog dialog(report, false);
    EXPECT_TRUE(Child<QCheckBox>(dialog, "followUps")->isHidden());
    // The text is typed and its filter then switched off. The report gets an empty filter, but the
    // text is stored for the next opening.
    Child<QLineEdit>(dialog, "emailFilter")->setText("kept");
    Tick(dialog, {"filter"}, false);
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(report.filters["email"], "");
    EXPECT_EQ(GetSettingInt(Settings::OutMsgStats::IncludeFollowUps), 0);
    EXPECT_EQ(GetSettingString(Settings::OutMsgStats::RecipientEmailFilter), "kept");
}

TEST(ReportOptionsTest, ABadExpressionKeepsTheDialogOpenAndChangesNothing)
{
    // A known value, so that any write by the refused OK would show.
    SetSettingString("before", Settings::OptInOutStats::SubscriberEmailFilter);
    RecordingReport report;
    COptInOutEventsReportDialog dialog(report);
    // Shown first, because otherwise the check that it is still visible after OK could not hold.
    dialog.show();
    Tick(dialog, {"filter", "regex"}, true);
    // Neither the group nor the character class is closed, so this is no valid expression.
    Child<QLineEdit>(dialog, "emailFilter")->setText("([a-z");
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // No setter was called, so the expression is checked before the first filter is handed over.
    EXPECT_TRUE(report.filters.empty());
    EXPECT_EQ(GetSettingString(Settings::OptInOutStats::SubscriberEmailFilter), "before");
}

} // namespace
