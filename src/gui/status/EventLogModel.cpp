/*
 * Keeps log events in a deque and serves them to Qt views as a two-column table. Append adds at
 * the back and trims at the front, and RemoveAll empties the deque. Both raise firstSerial_ by the
 * number of rows dropped, so an event's serial minus firstSerial_ is its present row. Code that
 * must find an event again after further appends keeps the result of SerialOf and passes it to
 * RowOfSerial.
 */
#include "gui/status/EventLogModel.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

QVariant LogLevelIcon(LogLevel level)
{
    QStyle* style = QApplication::style();
    switch (level) {
    case LogLevel::Warning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case LogLevel::Error:
    case LogLevel::Fatal:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case LogLevel::Info:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default:
        return {};
    }
}


EventLogModel::EventLogModel(QObject* parent) : QAbstractTableModel(parent) {}

int EventLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(events_.size());
}

int EventLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Event& event = events_[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == Time ? event.time : event.message;
    if (role == Qt::DecorationRole && index.column() == Message)
        return LogLevelIcon(event.level);
    return {};
}

QVariant EventLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == Time ? QStringLiteral("Date/Time") : QStringLiteral("Message");
}

void EventLogModel::Append(std::vector<Event> events)
{
    // An empty batch would announce a last row before the first, which beginInsertRows does not
    // accept.
    if (!events.empty()) {
        const int first = rowCount();
        beginInsertRows({}, first, first + int(events.size()) - 1);
        for (Event& event : events)
            events_.push_back(std::move(event));
        endInsertRows();
    }
    if (rowCount() <= kMaxRows)
        return;
    // With 5000 rows and one more event, 5001 - 4900 = 101 rows go, numbers 0 to 100. The event
    // that stood at row 101 is then at row 0, and firstSerial_ has grown by 101, so its serial is
    // unchanged.
    const int excess = rowCount() - kRowsAfterTrim;
    beginRemoveRows({}, 0, excess - 1);
    events_.erase(events_.begin(), events_.begin() + excess);
    firstSerial_ += excess;
    endRemoveRows();
}

void EventLogModel::RemoveAll()
{
    if (events_.empty())
        return;
    beginRemoveRows({}, 0, rowCount() - 1);
    // The numbering goes on instead of restarting, so a serial taken before the clearing gives a
    // negative row, hence -1, and cannot match a newer event.
    firstSerial_ += std::int64_t(events_.size());
    events_.clear();
    endRemoveRows();
}

std::int64_t EventLogModel::SerialOf(int row) const
{
    return row < 0 || row >= rowCount() ? -1 : firstSerial_ + row;
}

int EventLogModel::RowOfSerial(std::int64_t serial) const
{
    const std::int64_t row = serial - firstSerial_;
    return row < 0 || row >= rowCount() ? -1 : int(row);
}
