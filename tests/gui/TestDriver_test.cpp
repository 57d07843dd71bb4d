// The journeys' check of a shown window: it must find a cut label, a widget outside the window,
// a caption showing its mnemonic's ampersand and an empty window, and pass a window whose content
// fits once laid out.
#include "gui/testdriver/TestDriver.h"

#include "../controls/QtTestApplication.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

TEST(TestDriverLayout, FindsWhatAPersonWouldSeeCutOffOrMissing)
{
    QWidget window;
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    auto* fitting = new QLabel("Ready", &window);
    fitting->setObjectName("fitting");
    layout->addWidget(fitting);
    auto* caption = new QLabel("&Name: Tom & Jerry", &window);
    caption->setBuddy(fitting);
    layout->addWidget(caption);
    window.resize(300, 120);
    window.show();
    EXPECT_TRUE(WindowLayoutFaults(&window).isEmpty())
        << WindowLayoutFaults(&window).join("; ").toStdString();

    auto* cut = new QLabel("A text much wider than the small box it was given", &window);
    cut->setObjectName("cut");
    cut->setGeometry(10, 10, 40, 20);
    auto* outside = new QLabel("x", &window);
    outside->setObjectName("outside");
    outside->setGeometry(280, 100, 60, 40);
    auto* bare = new QLabel("Time &interval:", &window);
    bare->setObjectName("bare");
    bare->setGeometry(10, 40, 200, 20);
    cut->show();
    outside->show();
    bare->show();
    const QStringList faults = WindowLayoutFaults(&window);
    EXPECT_TRUE(
        faults.contains("cut cuts its text \"A text much wider than the small box it was given\""))
        << faults.join("; ").toStdString();
    EXPECT_TRUE(faults.contains("outside lies outside its window"))
        << faults.join("; ").toStdString();
    EXPECT_TRUE(faults.contains("bare shows the ampersand of \"Time &interval:\""))
        << faults.join("; ").toStdString();
    EXPECT_EQ(faults.size(), 3) << faults.join("; ").toStdString();

    // A mnemonic shows as an underline only in a label that leads to a control.
    auto* mnemonic = new QLabel("&Retries:", &window);
    mnemonic->setObjectName("mnemonic");
    layout->addWidget(mnemonic);
    mnemonic->show();
    EXPECT_TRUE(WindowLayoutFaults(&window).contains(
        "mnemonic shows the ampersand of \"&Retries:\""));
    auto* doubled = new QLabel("Sender && recipient", &window);
    doubled->setObjectName("doubled");
    layout->addWidget(doubled);
    doubled->show();
    EXPECT_TRUE(WindowLayoutFaults(&window).contains(
        "doubled shows the ampersand of \"Sender && recipient\""));
    mnemonic->setBuddy(fitting);
    EXPECT_FALSE(WindowLayoutFaults(&window).join("; ").contains("mnemonic shows the ampersand"));

    QWidget empty;
    empty.setObjectName("empty");
    empty.resize(200, 100);
    empty.show();
    EXPECT_EQ(WindowLayoutFaults(&empty), QStringList{"empty is empty"});
}

// A status text set just before the check is laid out on a later turn of the event loop; the
// window a person sees has its layout done, so the check must not call the new text cut.
TEST(TestDriverLayout, MeasuresATextJustSetAfterItsLayoutIsDone)
{
    QWidget window;
    window.setObjectName("window");
    auto* layout = new QHBoxLayout(&window);
    auto* pane = new QLabel("Ready", &window);
    pane->setObjectName("pane");
    layout->addWidget(pane);
    layout->addStretch(1);
    window.resize(400, 60);
    window.show();
    QCoreApplication::processEvents();

    pane->setText("Done. Received: 0. Deleted: 0.");
    EXPECT_TRUE(WindowLayoutFaults(&window).isEmpty())
        << WindowLayoutFaults(&window).join("; ").toStdString();
}

} // namespace
