#include "messageeditor/ToolbarRows.h"

#include <QLayout>
#include <QList>
#include <QToolBar>

#include <algorithm>

namespace {

// Places its items left to right at their preferred sizes and starts a new row when the next
// item would pass the right edge. The height therefore depends on the width.
class WrappingRowLayout : public QLayout {
public:
    explicit WrappingRowLayout(QWidget* parent) : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~WrappingRowLayout() override
    {
        while (QLayoutItem* item = WrappingRowLayout::takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        Arrange(rect, true);
    }
    // One row holding everything.
    QSize sizeHint() const override
    {
        QSize size;
        for (QLayoutItem* item : Shown()) {
            const QSize hint = item->sizeHint();
            size.rwidth() += (size.width() > 0 ? spacing() : 0) + hint.width();
            size.setHeight(std::max(size.height(), hint.height()));
        }
        return size.grownBy(contentsMargins());
    }
    // As narrow as the widest item, which is never cut.
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem* item : Shown())
            size = size.expandedTo(item->sizeHint());
        return size.grownBy(contentsMargins());
    }

private:
    QList<QLayoutItem*> Shown() const
    {
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty())
                shown.append(item);
        return shown;
    }

    // The height the items take in the rectangle's width; placed there when `place` is set.
    int Arrange(const QRect& rect, bool place) const
    {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.left();
        int y = area.top();
        int rowHeight = 0;
        for (QLayoutItem* item : Shown()) {
            const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
            if (x > area.left() && x + hint.width() > area.right() + 1) {
                x = area.left();
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + spacing();
            rowHeight = std::max(rowHeight, hint.height());
        }
        return y + rowHeight + contentsMargins().bottom() - rect.top();
    }

    QList<QLayoutItem*> items_;
};

} // namespace

CToolbarRows::CToolbarRows(QWidget* parent) : QWidget(parent)
{
    auto* rows = new WrappingRowLayout(this);
    rows->setSpacing(0);
}

void CToolbarRows::AddToolbar(QToolBar* toolbar)
{
    layout()->addWidget(toolbar);
}
