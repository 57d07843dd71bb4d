/*
 * Each row is run twice through its dialogs and judged by the stored values read around each run.
 * RunRows installs the message box hook and hands the rows in order to RunRow, which reads the
 * stores, changes the controls and confirms, reads the stores again, then reopens the window to
 * compare what it shows and cancels. Texts of boxes answered on the way collect in a file-level
 * list that RunRow clears first and prints if the confirmed run fails. A row starts from whatever
 * earlier rows left in the stores.
 */
#include "RoundTrip.h"

#include "DialogWay.h"
#include "PersonControls.h"

#include "utility/runtime/MessageBox.h"

#include <QAbstractItemView>
#include <QLabel>

#include <gtest/gtest.h>

namespace roundtrip {

namespace {

std::string Describe(const Row& row)
{
    std::string text = row.window;
    for (const std::string& step : row.way)
        text += " > " + step;
    for (const auto& [name, value] : row.first)
        text += " > " + name + " = \"" + value.toStdString() + "\"";
    return text + " > " + row.control + " = \"" + row.value.toStdString() + "\"";
}

// A place absent from one side prints as (none), so a newly stored 5 reads `place: (none) -> "5"`.
std::string Differences(const StoredValues& before, const StoredValues& after,
                        const std::set<std::string>& places)
{
    std::string text;
    for (const std::string& place : places) {
        const auto was = before.find(place);
        const auto is = after.find(place);
        text += "  " + place + ": " + (was == before.end() ? "(none)" : "\"" + was->second + "\"") +
                " -> " + (is == after.end() ? "(none)" : "\"" + is->second + "\"") + "\n";
    }
    return text;
}

// "place == value" names the value too.
std::pair<std::string, const char*> PlaceAndValue(const std::string& stored)
{
    const auto equals = stored.find(" == ");
    if (equals == std::string::npos)
        return {stored, nullptr};
    // The 4 skips " == ", so "a == b" gives "a" and a pointer to "b". That pointer reaches into
    // `stored`, which must outlive the pair; RunRow passes elements of the row's own set.
    return {stored.substr(0, equals), stored.c_str() + equals + 4};
}

std::vector<std::string> shownBoxes;

// Boxes take their default answer and are kept for the failure that follows them.
int AnswerBox(MessageBoxRequest& request)
{
    shownBoxes.push_back(request.mainInstruction + " " + request.content);
    // The first button listed is the answer, so the list must not be empty.
    return MessageBoxButtons(request.flags).front().id;
}

// The row's controls in the order they are changed: those it changes first, then its own.
std::vector<std::pair<std::string, QString>> Changes(const Row& row)
{
    auto changes = row.first;
    changes.emplace_back(row.control, row.value);
    return changes;
}

void ChangeControls(QWidget& dialog, const Row& row)
{
    // A label, or a list after the controls that fill it, shows what those controls did: it must
    // not show it before them.
    QWidget* own = FindControl(dialog, QString::fromStdString(row.control));
    ASSERT_NE(own, nullptr) << row.control << " is not in the dialog";
    const bool label =
        qobject_cast<QLabel*>(own) || (qobject_cast<QAbstractItemView*>(own) && !row.first.empty());
    if (label) {
        ASSERT_NE(Shown(*own), row.value) << "the row changes nothing";
    }
    for (const auto& [name, value] : Changes(row)) {
        if (value == "press") {
            Press(dialog, name);
            continue;
        }
        QWidget* control = FindControl(dialog, QString::fromStdString(name));
        ASSERT_NE(control, nullptr) << name << " is not in the dialog";
        // An ordinary control is checked only when its turn comes, since the changes before it may
        // have altered what it shows.
        if (control == own && !label) {
            ASSERT_NE(Shown(*own), row.value) << "the row changes nothing";
        }
        if (control != own || !label)
            Change(*control, value);
        EXPECT_EQ(Shown(*control), value) << name << " took the value";
    }
}

void ReadControls(QWidget& dialog, const Row& row)
{
    auto changes = Changes(row);
    // When another control shows the result, it alone is read back, and the controls in `first`
    // are not.
    if (!row.shownIn.empty())
        changes = {{row.shownIn, row.value}};
    for (const auto& [name, value] : changes) {
        if (value == "press")
            continue;
        QWidget* control = FindControl(dialog, QString::fromStdString(name));
        ASSERT_NE(control, nullptr) << name << " is not in the dialog";
        EXPECT_EQ(Shown(*control), value) << name << " shown on opening again";
    }
}

std::string Boxes()
{
    std::string text;
    // The exchange empties the list for the next caller while the loop walks the old contents.
    for (const std::string& box : std::exchange(shownBoxes, {}))
        text += "  box: " + box + "\n";
    return text;
}

void RunRow(const Family& family, const Row& row)
{
    const Opener& open = family.windows.at(row.window);
    const StoredValues before = family.read();
    shownBoxes.clear();
    EXPECT_TRUE(WithDialog(
        open, row.way, [&](QWidget& dialog) { ChangeControls(dialog, row); }, true))
        << Boxes();
    const StoredValues after = family.read();
    std::set<std::string> expected;
    for (const std::string& stored : row.stored) {
        const auto [place, value] = PlaceAndValue(stored);
        expected.insert(place);
        // A named value is compared only if the place still exists, because at() throws for a
        // missing key.
        if (value && after.count(place)) {
            EXPECT_EQ(after.at(place), value) << place;
        }
    }
    const std::set<std::string> changed = ChangedPlaces(before, after);
    // The sets must be equal, so an extra changed place fails the row just as a missing one does.
    EXPECT_EQ(changed, expected) << "stored:\n" << Differences(before, after, changed);

    WithDialog(
        open, row.reopen.empty() ? row.way : row.reopen,
        [&](QWidget& dialog) { ReadControls(dialog, row); }, false);
    EXPECT_EQ(ChangedPlaces(after, family.read()), std::set<std::string>{})
        << "Cancel stores nothing";
}

} // namespace

void RunRows(const Family& family, const std::vector<Row>& rows)
{
    SetMessageBoxHook(&AnswerBox);
    for (const Row& row : rows) {
        SCOPED_TRACE(Describe(row));
        RunRow(family, row);
    }
    SetMessageBoxHook(nullptr);
}

} // namespace roundtrip
