// The rows of the event log tab: the program log's lines since the start, oldest first, at most
// 5000; when more arrive the oldest go until 4900 remain, so the trimming happens once per
// hundred lines rather than per line. Rows are appended and removed, never reset.
#pragma once

#include "utility/log/LogLine.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>
#include <vector>

class EventLogModel : public QAbstractTableModel {
public:
    static constexpr int kMaxRows = 5000;
    static constexpr int kRowsAfterTrim = 4900;
    enum Column { Time, Message, Columns };

    struct Event {
        QString time;
        LogLevel level = LogLevel::Info;
        QString message;
    };

    explicit EventLogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends the events in order, then trims.
    void Append(std::vector<Event> events);
    void RemoveAll();
    // A number per event that stays with it while older rows go; -1 for a row outside the model.
    std::int64_t SerialOf(int row) const;
    // -1 when the event is gone.
    int RowOfSerial(std::int64_t serial) const;

private:
    std::deque<Event> events_;
    std::int64_t firstSerial_ = 0; // of events_.front()
};

// The icon of a log line's level: warning, error and fatal, and info have one; no other level has.
QVariant LogLevelIcon(LogLevel level);
