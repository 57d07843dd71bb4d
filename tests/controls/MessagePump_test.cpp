/*
 * Checks that PumpOneMessage delivers a posted event when asked and returns false when the queue
 * is empty.
 */
#include "controls/MessagePump.h"

#include "QtTestApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

class EventCounter : public QObject {
public:
    int count = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            ++count;
            return true;
        }
        return QObject::event(event);
    }
};

TEST(MessagePump, DeliversWhatIsWaitingWithoutBlocking)
{
    // Empties the queue first, so that the true result further down comes from the event posted
    // here and not from a leftover.
    while (PumpOneMessage()) {
    }
    EventCounter target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    EXPECT_EQ(target.count, 0);
    EXPECT_TRUE(PumpOneMessage());
    EXPECT_EQ(target.count, 1);
    while (PumpOneMessage()) {
    }
    EXPECT_FALSE(PumpOneMessage()) << "nothing waiting, and no wait for something to come";
}

} // namespace
