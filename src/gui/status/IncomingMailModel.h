// The rows of the incoming mail report: one per message the engine downloaded while the program
// runs, in arrival order, each bold until the rules have gone over it, then with the texts of
// the actions they took as its preview. A message is known by its account and its UID on that
// account's server: two accounts may hand out the same UID.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>

#include <cstdint>
#include <string>
#include <vector>

class IncomingMailModel : public QAbstractTableModel {
public:
    enum Column { From, To, Subject, Received, Columns };
    static constexpr int SortRole = Qt::UserRole + 1;
    static constexpr int PreviewRole = Qt::UserRole + 2;
    static constexpr int UidRole = Qt::UserRole + 3;
    static constexpr const char* kNoActions = "No actions.";

    struct Message {
        std::int64_t accountId = 0;
        std::string uid;
        QString from;
        QString to;
        QString subject;
        QDateTime received;
        bool processed = false;
        QString preview;
    };

    explicit IncomingMailModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void AddMessage(Message message);
    // The message's row is no longer bold and shows the actions, one a line ("No actions." for
    // none). False when no row has that account and UID.
    bool ShowActions(std::int64_t accountId, const std::string& uid,
                     const std::vector<std::string>& actions);
    void RemoveAll();
    const Message& MessageAt(int row) const { return messages_.at(std::size_t(row)); }

private:
    std::vector<Message> messages_;
};
