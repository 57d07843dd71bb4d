// The program's style marks where the keyboard is, in a window that no Tab has reached yet: on a
// command link, where Fusion draws no mark, and still on a list's current item that is not
// selected.
#include "controls/FocusShowingStyle.h"

#include "QtTestApplication.h"

#include <QCommandLinkButton>
#include <QImage>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <functional>

namespace {

TEST(FocusShowingStyle, TheWidgetWithTheKeyboardLooksDifferentFromTheOthersWithoutATab)
{
    CFocusShowingStyle style;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QCommandLinkButton("First", "what it makes", &window);
    auto* second = new QCommandLinkButton("Second", "what it makes", &window);
    auto* list = new QListView(&window);
    QStringListModel rows({"one", "two"});
    list->setModel(&rows);
    list->setCurrentIndex(rows.index(0, 0));
    list->selectionModel()->clearSelection();
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->setStyle(&style);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(list);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&window] { return window.isActiveWindow(); }));
    ASSERT_FALSE(window.testAttribute(Qt::WA_KeyboardFocusChange));

    // The list's frame shows the keyboard anyway: only its current item counts.
    const auto currentItem = [list] {
        return list->viewport()->grab(list->visualRect(list->currentIndex())).toImage();
    };
    const auto link = [first] { return first->grab().toImage(); };
    const struct {
        const char* name;
        QWidget* widget;
        std::function<QImage()> look;
    } cases[] = {{"a command link", first, link}, {"a list's current item", list, currentItem}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.widget->setFocus();
        ASSERT_TRUE(ProcessEventsUntil([&c] { return c.widget->hasFocus(); }));
        const QImage focused = c.look();
        second->setFocus();
        ASSERT_TRUE(ProcessEventsUntil([second] { return second->hasFocus(); }));
        EXPECT_NE(c.look(), focused) << "the keyboard's place is not marked";
    }
}

} // namespace
