// What a person types into a bounded box of a list's windows is kept whole, in every script: each
// box gets a text of its limit in characters and one a character longer, pasted but for its last
// two characters, which are typed, and confirmed with OK all the way up. The box stops at its
// limit; the table file, opened afresh as at the next start, holds exactly what the box showed,
// and the window shows it again.
#include "DialogWay.h"
#include "PersonControls.h"
#include "ProgramStores.h"

#include "datalayer/CCustomField.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/RuleColumns.h"
#include "lists/CListPropertySheet.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace roundtrip;
namespace column = DataLayer::ListColumn;
namespace rule = DataLayer::RuleColumn;

const std::string forward = "pages/subscribePage/forwardMessage";
const std::string fieldsPage = "pages/customFieldsPage/";
const std::string followUpsPage = "pages/followUpsPage/";

// A bounded box: the way to it (which may depend on what the earlier cases stored), the boxes
// ticked first, its limit in characters and the place its text is stored in.
struct BoundedBox {
    const char* name;
    std::function<std::vector<std::string>()> way;
    std::vector<std::pair<std::string, QString>> first;
    std::string control;
    int limit;
    std::string place;
};

// One character of each script: ASCII, accented Latin, Cyrillic, CJK and one outside the Basic
// Multilingual Plane (two UTF-16 units, four bytes of UTF-8).
const char32_t scripts[] = {U'a', U'\u00E9', U'\u0416', U'\u540D', U'\U0001F600'};

QString Repeated(char32_t character, int count)
{
    return QString::fromUcs4(&character, 1).repeated(count);
}

std::string List(int column)
{
    return "LISTS.CST #0 column " + std::to_string(column);
}

// The forwarding of the subscription rule (record 8 of the newsletter's rules).
std::string ForwardRule(int column)
{
    return "1.RUL #8 column " + std::to_string(column);
}

void OpenNewsletter()
{
    EditListInSheet(Program().newsletter, 0, false, nullptr);
}

// A way that stays the same.
std::function<std::vector<std::string>()> Fixed(std::vector<std::string> way)
{
    return [way] { return way; };
}

// The bounded boxes of the list's own pages, in its sheet.
std::vector<BoundedBox> ListPageBoxes()
{
    return {
        {"list name", Fixed({}), {}, "pages/generalPage/name",
         DataLayer::CMailingList::maxNameLength, List(column::name)},
        {"list description", Fixed({}), {}, "pages/generalPage/description",
         DataLayer::CMailingList::maxDescriptionLength, List(column::description)},
        {"loop address", Fixed({}), {{"pages/redirectLoops", "on"}}, "pages/loopAddress",
         DataLayer::CMailingList::maxLoopAddressLength, List(column::loopRedirectAddress)},
    };
}

// Sets the controls of the dialog at the end of the way and confirms everything with OK.
void Confirm(const std::vector<std::string>& way,
             const std::vector<std::pair<std::string, QString>>& values)
{
    ASSERT_TRUE(WithDialog(
        OpenNewsletter, way,
        [&](QWidget& dialog) {
            for (const auto& [name, value] : values) {
                QWidget* control = FindControl(dialog, QString::fromStdString(name));
                ASSERT_NE(control, nullptr) << name;
                Change(*control, value);
            }
        },
        true));
}

// Replaces the box's text: all but the last two characters pasted, those two typed.
void Enter(QWidget& box, const QString& text)
{
    qsizetype typed = text.size();
    for (int characters = 0; characters < 2 && typed > 0; ++characters)
        typed -= typed > 1 && text.at(typed - 1).isLowSurrogate() ? 2 : 1;
    QApplication::clipboard()->setText(text.left(typed));
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    TypeKeys(box, text.mid(typed));
}

TEST(TypedTextKeptWhole, EveryBoundedBoxKeepsItsLimitInEveryScript)
{
    // A custom field and a follow-up to edit; their names change with the cases.
    std::string fieldName = "Shop";
    std::string followUpName = "Day one";
    Confirm({fieldsPage + "add"}, {{"name", "Shop"}, {"value", "Corner"}});
    Confirm({followUpsPage + "add", "name=Day one", "interval=2", "message"},
            {{"from", "news@example.com"}, {"subject", "Welcome"}});
    Confirm({}, {{"pages/subscribePage/byEmail", "on"}, {"pages/subscribePage/forward", "on"}});

    const auto field = [&] {
        return std::vector<std::string>{fieldsPage + "customFields=" + fieldName,
                                        fieldsPage + "edit"};
    };
    const auto followUp = [&] {
        return std::vector<std::string>{followUpsPage + "followUps=" + followUpName,
                                        followUpsPage + "edit"};
    };
    std::vector<BoundedBox> boxes = ListPageBoxes();
    boxes.insert(boxes.end(), {
        {"forwarded subject", Fixed({forward}), {{"subjectOverride", "on"}}, "subject",
         rule::SubjectOverrideText.size, ForwardRule(rule::SubjectOverrideText.number)},
        {"forwarded From", Fixed({forward}), {{"fromOverride", "on"}}, "from",
         rule::FromOverrideText.size, ForwardRule(rule::FromOverrideText.number)},
        {"forwarded Return-Path", Fixed({forward}), {{"returnPathOverride", "on"}}, "returnPath",
         rule::ReturnPathText.size, ForwardRule(rule::ReturnPathText.number)},
        {"custom field value", field, {}, "value", DataLayer::CCustomField::maxValueLength,
         "1.CFD #0 column 2"},
        {"custom field name", field, {}, "name", DataLayer::CCustomField::maxNameLength,
         "1.CFD #0 column 1"},
        {"follow-up name", followUp, {}, "name", DataLayer::CFollowUp::maxNameLength,
         "1.FLU #0 column 1"},
    });
    for (const BoundedBox& box : boxes) {
        for (char32_t script : scripts) {
            // One past the limit first, then a different text of the limit, so that each case
            // changes what is stored.
            const QString full = Repeated(script, box.limit);
            const std::pair<QString, QString> cases[] = {
                {Repeated(script, box.limit + 1), full},
                {"z" + Repeated(script, box.limit - 1), "z" + Repeated(script, box.limit - 1)},
            };
            for (const auto& [typed, kept] : cases) {
                SCOPED_TRACE(std::string(box.name) + ", " + std::to_string(typed.size()) +
                             " UTF-16 units of U+" + QString::number(script, 16).toStdString());
                const auto way = box.way();
                ASSERT_TRUE(WithDialog(
                    OpenNewsletter, way,
                    [&](QWidget& dialog) {
                        for (const auto& [name, value] : box.first)
                            Change(*FindControl(dialog, QString::fromStdString(name)), value);
                        QWidget* control = FindControl(dialog, QString::fromStdString(box.control));
                        ASSERT_NE(control, nullptr);
                        Enter(*control, typed);
                        EXPECT_EQ(Shown(*control), kept) << "the box stops at its limit";
                    },
                    true));
                const std::string stored = kept.toStdString();
                EXPECT_EQ(Program().Read()[box.place], stored) << "the file keeps what was shown";
                if (box.place == "1.CFD #0 column 1")
                    fieldName = stored;
                if (box.place == "1.FLU #0 column 1")
                    followUpName = stored;
                WithDialog(
                    OpenNewsletter, box.way(),
                    [&](QWidget& dialog) {
                        QWidget* control = FindControl(dialog, QString::fromStdString(box.control));
                        ASSERT_NE(control, nullptr);
                        EXPECT_EQ(Shown(*control), kept) << "shown again";
                    },
                    false);
            }
        }
    }
}

// A paste longer than a box's limit keeps what fits, in one-line and multi-line boxes alike, and
// a tip at the box says how many characters fit; OK stores what the box shows.
TEST(TypedTextKeptWhole, APasteTooLongKeepsWhatFitsAndSaysSo)
{
    Confirm({fieldsPage + "add"}, {{"name", "Paste shop"}, {"value", "Corner"}});
    Confirm({followUpsPage + "add", "name=Paste day", "interval=2", "message"},
            {{"from", "news@example.com"}, {"subject", "Welcome"}});
    std::vector<BoundedBox> boxes = ListPageBoxes();
    boxes.insert(boxes.end(),
                 {{"follow-up name",
                   Fixed({followUpsPage + "followUps=Paste day", followUpsPage + "edit"}), {},
                   "name", DataLayer::CFollowUp::maxNameLength, ""},
                  {"custom field value",
                   Fixed({fieldsPage + "customFields=Paste shop", fieldsPage + "edit"}), {},
                   "value", DataLayer::CCustomField::maxValueLength, ""}});
    for (const BoundedBox& box : boxes) {
        SCOPED_TRACE(box.name);
        const QString kept = Repeated(U'\u540D', box.limit);
        ASSERT_TRUE(WithDialog(
            OpenNewsletter, box.way(),
            [&](QWidget& dialog) {
                for (const auto& [name, value] : box.first)
                    Change(*FindControl(dialog, QString::fromStdString(name)), value);
                QWidget* control = FindControl(dialog, QString::fromStdString(box.control));
                ASSERT_NE(control, nullptr);
                QApplication::clipboard()->setText(kept + Repeated(U'\u00E9', 8));
                control->setFocus();
                QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
                QCoreApplication::processEvents();
                EXPECT_EQ(Shown(*control).toStdString(), kept.toStdString());
                EXPECT_EQ(ShownMessageTip().toStdString(),
                          "Only " + std::to_string(box.limit) +
                              " characters fit in this box; the rest was left out.");
            },
            true));
        const StoredValues stored = Program().Read();
        const std::string keptText = kept.toStdString();
        if (!box.place.empty())
            EXPECT_EQ(stored.at(box.place), keptText);
        else
            EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                                    [&](const auto& value) { return value.second == keptText; }));
    }
}

} // namespace
