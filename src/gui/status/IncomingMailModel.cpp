/*
 * Holds the downloaded messages in a vector and shows them as a four-column table. AddMessage
 * appends a row that is normally still unprocessed; ShowActions later finds it by account and UID,
 * stores the action texts and announces the row as changed. Views then ask data() again, which
 * derives the bold font from the processed flag and hands out the preview through a role of its
 * own.
 */
#include "gui/status/IncomingMailModel.h"

#include <QFont>
#include <QLocale>

namespace {

const char* const kIncomingCaptions[] = {"From", "To", "Subject", "Received"};

QString FormatReceived(const QDateTime& time)
{
    // The C locale gives English day and month names whatever the user's locale is.
    return QLocale::c().toString(time, "ddd MMM/dd/yyyy hh:mm AP");
}

} // namespace

IncomingMailModel::IncomingMailModel(QObject* parent) : QAbstractTableModel(parent) {}

int IncomingMailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(messages_.size());
}

int IncomingMailModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant IncomingMailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Message& message = messages_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case SortRole:
        switch (index.column()) {
        case From:
            return message.from;
        case To:
            return message.to;
        case Subject:
            return message.subject;
        default:
            // Sorting gets the date itself: the displayed text begins with the weekday, so as text
            // every Friday would come before every Monday.
            return role == SortRole ? QVariant(message.received)
                                    : QVariant(FormatReceived(message.received));
        }
    case Qt::FontRole: {
        QFont font;
        font.setBold(!message.processed);
        return font;
    }
    case PreviewRole:
        return message.preview;
    case UidRole:
        return QString::fromStdString(message.uid);
    default:
        return {};
    }
}

QVariant IncomingMailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The bounds check also protects the index into the caption array below.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= Columns)
        return {};
    return QString(kIncomingCaptions[section]);
}

void IncomingMailModel::AddMessage(Message message)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    messages_.push_back(std::move(message));
    endInsertRows();
}

bool IncomingMailModel::ShowActions(std::int64_t accountId, const std::string& uid,
                                    const std::vector<std::string>& actions)
{
    QString preview;
    for (const std::string& action : actions)
        preview += QString::fromStdString(action) + '\n';
    // Only this text has no line feed at its end; two actions "A" and "B" give "A\nB\n".
    if (actions.empty())
        preview = kNoActions;
    bool found = false;
    // The search does not stop at the first match, so if a message was added twice, both rows lose
    // their bold font.
    for (std::size_t row = 0; row < messages_.size(); ++row) {
        Message& message = messages_[row];
        if (message.accountId != accountId || message.uid != uid)
            continue;
        message.processed = true;
        message.preview = preview;
        found = true;
        Q_EMIT dataChanged(index(int(row), 0), index(int(row), Columns - 1));
    }
    return found;
}

void IncomingMailModel::RemoveAll()
{
    // With no rows the last row announced below would be -1, which beginRemoveRows does not
    // accept.
    if (messages_.empty())
        return;
    beginRemoveRows({}, 0, rowCount() - 1);
    messages_.clear();
    endRemoveRows();
}
