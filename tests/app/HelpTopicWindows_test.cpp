// Every help page against its window: each window of the topic table is built here over the
// engine's real stores in the test's data folder, as the program builds it; it carries its topic's
// help context (F1 in it opens that topic), and every label its page names ("{Label}",
// "{Label@TOPIC}") is shown in that window under that text. With PURSUIVO_HELP_DUMP set, the
// labels of every window are printed, for writing the pages.
#include "controls/DialogHelp.h"
#include "controls/PropertySheetExt.h"
#include "controls/Separator.h"
#include "gui/help/HelpPages.h"
#include "gui/help/HelpTopics.h"

#include "../controls/QtTestApplication.h"
#include "ProgramWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace {

// ---------------------------------------------------------------------------------------------
// The labels a window shows.

// A label as a reader reads it: without its mnemonic, shortcut, trailing colon or ellipsis.
QString ReadLabel(QString text)
{
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text.replace("&&", QChar(1));
    text.remove('&');
    text.replace(QChar(1), '&');
    if (const int tab = text.indexOf('\t'); tab >= 0)
        text.truncate(tab);
    text = text.simplified();
    // A button that shows or hides a part reads as its name ("Details >>", "<< Details").
    if (text.startsWith("<< "))
        text.remove(0, 3);
    if (text.endsWith(" >>"))
        text.chop(3);
    text.replace("( ", "(");
    text.replace(" )", ")");
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const QString& end : {QString("..."), QString(QChar(0x2026)), QString(":")}) {
            if (text.endsWith(end)) {
                text.chop(end.size());
                text = text.simplified();
                trimmed = true;
            }
        }
    }
    return text;
}

int OwnContext(const QWidget& widget)
{
    return HelpContextOf(&widget);
}

void AddActionTexts(const QList<QAction*>& actions, std::set<QString>& labels)
{
    for (QAction* action : actions) {
        labels.insert(ReadLabel(action->text()));
        if (QMenu* menu = action->menu()) {
            labels.insert(ReadLabel(menu->title()));
            AddActionTexts(menu->actions(), labels);
        }
    }
}

void AddItemTexts(const QAbstractItemModel& model, const QModelIndex& parent,
                  std::set<QString>& labels, int depth)
{
    for (int row = 0; row < std::min(model.rowCount(parent), 200); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column)
            labels.insert(ReadLabel(model.index(row, column, parent).data().toString()));
        if (depth < 3)
            AddItemTexts(model, model.index(row, 0, parent), labels, depth + 1);
    }
}

QString TextOf(const QWidget& widget)
{
    if (auto* label = qobject_cast<const QLabel*>(&widget))
        return ReadLabel(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return ReadLabel(button->text());
    if (auto* heading = dynamic_cast<const CStaticSeparator*>(&widget))
        return ReadLabel(heading->Text());
    return {};
}

// A row of a layout reads as one text too ("Reply with a" and the link "message").
void AddRowTexts(const QLayout& layout, std::set<QString>& labels)
{
    auto* box = qobject_cast<const QBoxLayout*>(&layout);
    QStringList row;
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        if (item->layout())
            AddRowTexts(*item->layout(), labels);
        if (item->widget() && !TextOf(*item->widget()).isEmpty())
            row.append(TextOf(*item->widget()));
    }
    if (box && (box->direction() == QBoxLayout::LeftToRight) && row.size() > 1)
        labels.insert(ReadLabel(row.join(' ')));
}

// Every text of the widget and the widgets inside it, but for parts that carry a help context of
// their own, which are other topics' windows (a sheet's other pages, a pane of the main window).
void AddLabels(const QWidget& widget, int context, std::set<QString>& labels,
               const std::set<const QWidget*>& skipped = {})
{
    if (widget.isWindow() || OwnContext(widget) != 0)
        labels.insert(ReadLabel(widget.windowTitle()));
    labels.insert(TextOf(widget));
    if (auto* box = qobject_cast<const QGroupBox*>(&widget))
        labels.insert(ReadLabel(box->title()));
    if (auto* tabs = qobject_cast<const QTabWidget*>(&widget))
        for (int index = 0; index < tabs->count(); ++index)
            labels.insert(ReadLabel(tabs->tabText(index)));
    if (auto* tabs = qobject_cast<const QTabBar*>(&widget))
        for (int index = 0; index < tabs->count(); ++index)
            labels.insert(ReadLabel(tabs->tabText(index)));
    if (auto* combo = qobject_cast<const QComboBox*>(&widget))
        for (int index = 0; index < combo->count(); ++index)
            labels.insert(ReadLabel(combo->itemText(index)));
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget))
        labels.insert(ReadLabel(edit->placeholderText()));
    if (auto* menu = qobject_cast<const QMenu*>(&widget))
        labels.insert(ReadLabel(menu->title()));
    if (auto* view = qobject_cast<const QAbstractItemView*>(&widget); view && view->model()) {
        const QAbstractItemModel& model = *view->model();
        for (int column = 0; column < model.columnCount(); ++column)
            labels.insert(ReadLabel(model.headerData(column, Qt::Horizontal).toString()));
        AddItemTexts(model, QModelIndex(), labels, 0);
    }
    AddActionTexts(widget.actions(), labels);
    if (widget.layout())
        AddRowTexts(*widget.layout(), labels);
    for (QObject* child : widget.children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (!part || (part->isWindow() && !qobject_cast<QMenu*>(part)))
            continue;
        const int own = OwnContext(*part);
        if ((own == 0 || own == context) && !skipped.count(part))
            AddLabels(*part, context, labels, skipped);
    }
}

// The part of a window that shows a topic: the widget that carries the topic's context.
QWidget* TopicPart(QWidget& window, int context)
{
    if (OwnContext(window) == context)
        return &window;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (OwnContext(*widget) == context)
            return widget;
    return nullptr;
}

// A sheet builds every page, then shows the one of the topic: its Help then opens that page's.
void ShowPageOf(QWidget& window, QWidget& part)
{
    auto* sheet = dynamic_cast<CPropertySheetExt*>(&window);
    if (!sheet)
        return;
    for (int page = sheet->PageCount() - 1; page >= 0; --page)
        sheet->SetActivePage(page);
    for (int page = 0; page < sheet->PageCount(); ++page)
        if (sheet->Page(page) == &part || sheet->Page(page)->isAncestorOf(&part))
            sheet->SetActivePage(page);
}

using programwindows::Builders;
using programwindows::Inspect;

void WithWindowOf(const std::string& topic, const Inspect& inspect)
{
    const auto builder = Builders().find(topic);
    ASSERT_NE(builder, Builders().end()) << topic << " has no window that a test builds";
    builder->second(inspect);
}

std::string Joined(const std::set<QString>& labels)
{
    std::string text;
    for (const QString& label : labels)
        if (!label.isEmpty())
            text += "  {" + label.toStdString() + "}\n";
    return text;
}

// The labels of the topic's part of its window; none when the window has no such part.
std::set<QString> TopicLabels(QWidget& window, const HelpTopic& topic)
{
    std::set<QString> labels;
    QWidget* part = TopicPart(window, topic.contextId);
    EXPECT_NE(part, nullptr) << topic.name << ": no part of the window carries the topic";
    if (!part)
        return labels;
    ShowPageOf(window, *part);
    EXPECT_EQ(HelpContextAt(part), topic.contextId) << "F1 in it opens the topic";
    if (dynamic_cast<CPropertySheetExt*>(&window)) {
        EXPECT_EQ(HelpContextAt(&window), topic.contextId) << "the sheet's Help opens the page's";
    }
    AddLabels(*part, topic.contextId, labels);
    // A page's words may name its sheet's own buttons and tabs, not what the other pages show.
    if (auto* sheet = dynamic_cast<CPropertySheetExt*>(&window); sheet && part != &window) {
        std::set<const QWidget*> pages;
        for (int page = 0; page < sheet->PageCount(); ++page)
            pages.insert(sheet->Page(page));
        AddLabels(window, topic.contextId, labels, pages);
    }
    return labels;
}

const HelpTopic& TopicNamed(const std::string& name)
{
    for (const HelpTopic& topic : HelpTopics())
        if (name == topic.name)
            return topic;
    throw std::invalid_argument(name);
}

// The labels a page names, by the topic of the window they are in.
std::map<std::string, std::vector<std::string>> NamedLabels(const std::string& page)
{
    std::map<std::string, std::vector<std::string>> byWindow;
    for (const HelpLabel& label : ReadHelpLabels(PURSUIVO_HELP_TEXTS, page))
        byWindow[label.topic.empty() ? page : label.topic].push_back(label.label);
    return byWindow;
}

// ---------------------------------------------------------------------------------------------

class HelpTopicWindows : public testing::TestWithParam<std::string> {};

TEST_P(HelpTopicWindows, ThePageNamesWhatItsWindowShows)
{
    const std::string page = GetParam();
    const bool isTopic = std::any_of(HelpTopics().begin(), HelpTopics().end(),
                                     [&](const HelpTopic& topic) { return page == topic.name; });
    const auto named = NamedLabels(page);
    if (isTopic && Builders().count(page)) {
        EXPECT_TRUE(named.count(page)) << "the page names its window's fields and buttons";
    }
    for (const auto& [windowTopic, labels] : named) {
        SCOPED_TRACE(windowTopic);
        const HelpTopic& topic = TopicNamed(windowTopic);
        WithWindowOf(windowTopic, [&](QWidget& window) {
            const std::set<QString> shown = TopicLabels(window, topic);
            for (const std::string& label : labels) {
                bool found = true;
                // A page writes "&" as itself; a window's "&&" shows one.
                for (QString step : QString::fromStdString(label).split(" > "))
                    found = found && shown.count(ReadLabel(step.replace("&", "&&")));
                EXPECT_TRUE(found) << "{" << label << "} is not in the window, which shows:\n"
                                   << Joined(shown);
            }
        });
    }
}

// A window that a test builds carries its topic: F1 in it opens that topic's page.
TEST(HelpTopicWindowsContext, EveryBuiltWindowCarriesItsTopic)
{
    for (const auto& [name, builder] : Builders()) {
        SCOPED_TRACE(name);
        const HelpTopic& topic = TopicNamed(name);
        builder([&](QWidget& window) {
            const std::set<QString> labels = TopicLabels(window, topic);
            if (std::getenv("PURSUIVO_HELP_DUMP"))
                std::cout << "== " << name << "\n" << Joined(labels);
        });
    }
}

std::vector<std::string> AllPages()
{
    std::vector<std::string> pages;
    for (const HelpTopic& topic : HelpTopics())
        pages.push_back(topic.name);
    for (const HelpTutorial& tutorial : HelpTutorials())
        pages.push_back(tutorial.topic);
    return pages;
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpTopicWindows, testing::ValuesIn(AllPages()),
                         [](const auto& info) { return info.param; });

} // namespace
