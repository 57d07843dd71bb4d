// How the outgoing mail report draws its two drawn cells: the progress bar beside its percentage,
// and the status text with the play or pause button that starts or pauses the job (none once
// the job is done).
#pragma once

#include <QStyledItemDelegate>

#include <functional>

class ProgressCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class StatusCellDelegate : public QStyledItemDelegate {
public:
    static constexpr int kButtonSize = 12;
    // Called with the cell's index when the button is clicked.
    StatusCellDelegate(std::function<void(const QModelIndex&)> onButton, QObject* parent);

    // Where the button of a cell is drawn: at its right, 2 pixels in, centred in height.
    static QRect ButtonRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    std::function<void(const QModelIndex&)> onButton_;
};
