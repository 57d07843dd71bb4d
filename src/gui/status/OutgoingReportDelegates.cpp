/*
 * Paints two cells of the outgoing report from the roles of OutgoingJobsModel and turns a click on
 * the painted button into a callback. Both paint methods have the background drawn first and then
 * draw over it in the option's palette colours. No job state is kept here: the index is asked
 * again at each paint or click. Painting and hit testing share ButtonRect, so the button reacts
 * exactly where it is drawn.
 */
#include "gui/status/OutgoingReportDelegates.h"

#include "gui/status/OutgoingJobsModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>

namespace {

void PaintPauseSymbol(QPainter& painter, const QRect& box, const QColor& color)
{
    // In a 12 pixel wide box the bars cover columns 2 to 4 and 7 to 9, leaving 2 pixels free at
    // both sides and between them.
    painter.fillRect(QRect(box.left() + 2, box.top() + 1, 3, box.height() - 2), color);
    painter.fillRect(QRect(box.right() - 4, box.top() + 1, 3, box.height() - 2), color);
}

void PaintPlaySymbol(QPainter& painter, const QRect& box, const QColor& color)
{
    QPolygon triangle;
    triangle << QPoint(box.left() + 2, box.top() + 1) << QPoint(box.right() - 1, box.center().y())
             << QPoint(box.left() + 2, box.bottom() - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(triangle);
}

} // namespace

void ProgressCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    // Drawn by the style itself: QStyledItemDelegate::paint would fill the text in again.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    const int percent = index.data(OutgoingJobsModel::SortRole).toInt();
    QRect cell = option.rect;
    cell.setRight(cell.right() - 4);
    painter->save();
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::Text));
    painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
    // The bar leaves room for the widest text, whatever the value.
    cell.setRight(cell.right() - 4 - option.fontMetrics.horizontalAdvance("100%"));
    if (cell.width() > 0) {
        cell.adjust(2, 4, -2, -4);
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->setBrush(Qt::NoBrush);
        // A one pixel pen draws the outline one pixel beyond the rectangle's width and height, so
        // the rectangle is shrunk to stay inside the bar.
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
        // Dividing by 100.0 keeps the fraction, which integer division would lose. 45 percent of
        // 81 pixels is 36.45, so 36 are filled; 1 percent gives 0 and fills nothing.
        const int filled = int(percent / 100.0 * cell.width());
        if (filled > 0 && filled <= cell.width())
            painter->fillRect(QRect(cell.left(), cell.top(), filled, cell.height()),
                              option.palette.color(selected ? QPalette::HighlightedText
                                                                  : QPalette::Highlight));
    }
    painter->restore();
}

StatusCellDelegate::StatusCellDelegate(std::function<void(const QModelIndex&)> onButton,
                                       QObject* parent)
    : QStyledItemDelegate(parent), onButton_(std::move(onButton))
{
}

QRect StatusCellDelegate::ButtonRect(const QRect& cell)
{
    // QRect::right() is the last column inside the cell, so 1 is added back. A cell at 0,0 that is
    // 100 wide and 20 high has right() 99: the button covers columns 86 to 97 and starts at row 4.
    return QRect(cell.right() - kButtonSize - 2 + 1, cell.top() + (cell.height() - kButtonSize) / 2,
                 kButtonSize, kButtonSize);
}

void StatusCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // A finished job has nothing left to start or pause.
    if (index.data(OutgoingJobsModel::DoneRole).toBool())
        return;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor color = selected ? option.palette.color(QPalette::HighlightedText)
                                  : option.palette.color(QPalette::Text);
    const QRect button = ButtonRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // An active job offers pause, a paused one play.
    if (index.data(OutgoingJobsModel::ActiveRole).toBool())
        PaintPauseSymbol(*painter, button, color);
    else
        PaintPlaySymbol(*painter, button, color);
    painter->restore();
}

bool StatusCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The mouse position and option.rect are both in viewport coordinates, so they compare
        // directly. A finished job has no button painted, so a click there goes on to the base
        // class.
        if (mouse->button() == Qt::LeftButton &&
            !index.data(OutgoingJobsModel::DoneRole).toBool() &&
            ButtonRect(option.rect).contains(mouse->position().toPoint())) {
            onButton_(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
