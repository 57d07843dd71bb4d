/*
 * Lists messages as they are received, one row each, with the actions taken on a message drawn
 * beneath its cells. The manager's signals only post work to a queue, and Tick later applies that
 * work to the model in one batch. A row's drawing is shared: the delegate reserves the height and
 * keeps the cells to the top, and drawRow fills the strip below. Both must count lines with
 * PreviewLines and use the same line spacing, or the text would not fit its strip.
 */
#include "gui/status/CIncomingMailReportCtrl.h"

#include "controls/PlainText.h"
#include "receivedaemon/IncomingMailManager.h"
#include "utility/address/EmailAddress.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// The lines of a preview: every action ends with a line feed.
int PreviewLines(const QString& preview)
{
    if (preview.isEmpty())
        return 0;
    const int breaks = int(preview.count('\n'));
    // Both "a\nb\n" and "a\nb" give 2, so drawRow may cut the final line feed and still get the
    // count that sizeHint used.
    return preview.endsWith('\n') ? breaks : breaks + 1;
}

// Rows grow by their preview's lines; the cells themselves keep to the first line.
class PreviewRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int lines = PreviewLines(index.data(IncomingMailModel::PreviewRole).toString());
        // With a line spacing of 15, a preview of two lines makes the row 30 pixels taller.
        size.rheight() += lines * option.fontMetrics.lineSpacing();
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem firstLine = option;
        // The base class's sizeHint is called by name because the override would include the
        // preview's height, and the cells would then be centred over the whole row.
        firstLine.rect.setHeight(QStyledItemDelegate::sizeHint(option, index).height());
        QStyledItemDelegate::paint(painter, firstLine, index);
    }
};

// A received message's header fields show a screenful each: a field of a megabyte would take
// seconds to paint.
QString AddressText(const std::string& text)
{
    return ShownLabelText(EmailAddress(text).Format());
}

constexpr int kPreviewIndent = 20;

} // namespace

CIncomingMailReportCtrl::CIncomingMailReportCtrl(IncomingMailManager& manager, QWidget* parent)
    : CFilteredReportCtrl(nullptr, IncomingMailModel::SortRole, parent),
      model_(new IncomingMailModel(this)), queue_(std::make_shared<DeferredCallQueue>()),
      tickTimer_(*queue_, kTickMs, [this] { Tick(); }, nullptr)
{
    setObjectName("incomingMailReport");
    Proxy()->setSourceModel(model_);
    // With uniform heights the tree view would give every row the height of the first, leaving no
    // room for previews.
    setUniformRowHeights(false);
    setItemDelegate(new PreviewRowDelegate(this));
    for (int column = 0; column < IncomingMailModel::Columns; ++column)
        setColumnWidth(column, 100);
    // The connections are kept so that the destructor can cut them before the members the slots
    // use are gone.
    connections_.emplace_back(manager.MessageReceiving.connect(
        [this](std::int64_t accountId, const std::string& subject, const std::string& from,
               const std::string& to, const std::string& uid) {
            OnMessageReceived(accountId, subject, from, to, uid);
        }));
    connections_.emplace_back(manager.MessageProcessed.connect(
        [this](std::int64_t accountId, const std::vector<std::string>& actions,
               const std::string& uid) { OnMessageProcessed(accountId, actions, uid); }));
}

CIncomingMailReportCtrl::~CIncomingMailReportCtrl()
{
    // Cut first: a slot that already runs posts into the queue it shares, never into this.
    connections_.clear();
}

// The returned pointer owns the list, yet Qt also deletes a parent's children, so the pointer must
// be released before the parent is destroyed.
std::unique_ptr<ISampleMessageList>
CIncomingMailReportCtrl::MakeSampleMessageList(IncomingMailManager& manager, QWidget* parent)
{
    return std::make_unique<CIncomingMailReportCtrl>(manager, parent);
}

void CIncomingMailReportCtrl::SetEmptyText(const std::string& text)
{
    CFilteredReportCtrl::SetEmptyText(QString::fromStdString(text));
}

void CIncomingMailReportCtrl::SetAccountFilter(std::function<bool(std::int64_t)> filter)
{
    std::lock_guard lock(filterMutex_);
    accountFilter_ = std::move(filter);
}

void CIncomingMailReportCtrl::OnMessageReceived(std::int64_t accountId,
                                                const std::string& subject,
                                                const std::string& from, const std::string& to,
                                                const std::string& uid)
{
    {
        // The filter runs with the mutex held, so it must not call SetAccountFilter itself. With
        // no filter set, messages of every account pass.
        std::lock_guard lock(filterMutex_);
        if (accountFilter_ && !accountFilter_(accountId))
            return;
    }
    IncomingMailModel::Message message;
    message.accountId = accountId;
    message.uid = uid;
    message.from = AddressText(from);
    message.to = AddressText(to);
    message.subject = ShownLabelText(subject);
    // The time is taken when the signal arrives, not when a later tick adds the row.
    message.received = QDateTime::currentDateTime();
    queue_->Post([this, message = std::move(message)]() mutable {
        model_->AddMessage(std::move(message));
    });
}

void CIncomingMailReportCtrl::OnMessageProcessed(std::int64_t accountId,
                                                 const std::vector<std::string>& actions,
                                                 const std::string& uid)
{
    queue_->Post([this, accountId, actions, uid] {
        // The switch is read when the queued call runs, so a change made since the signal applies
        // to actions still waiting.
        if (showActions_)
            model_->ShowActions(accountId, uid, actions);
    });
}

bool CIncomingMailReportCtrl::Tick()
{
    // The position is taken before the batch runs, since added rows move the end out of view and
    // the user would seem to have scrolled away.
    const bool endInView = IsEndInView();
    if (!RunQueuedBatch(*queue_))
        return false;
    // Rows that gained a preview are taller now.
    scheduleDelayedItemsLayout();
    // This comes after the layout request because scrollToBottom first carries out a pending
    // layout, and so reaches the end as the new heights place it.
    if (endInView)
        scrollToBottom();
    return true;
}

std::string CIncomingMailReportCtrl::GetSelectedMessageUid() const
{
    const std::vector<int> rows = SelectedSourceRows();
    // With several rows selected only the first in the list counts, and with none the uid is
    // empty.
    return rows.empty() ? std::string() : model_->MessageAt(rows.front()).uid;
}

void CIncomingMailReportCtrl::Reset()
{
    model_->RemoveAll();
}

void CIncomingMailReportCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    CFilteredReportCtrl::drawRow(painter, option, index);
    QString preview = index.data(IncomingMailModel::PreviewRole).toString();
    if (preview.isEmpty())
        return;
    if (preview.endsWith('\n'))
        preview.chop(1);
    const int lineHeight = option.fontMetrics.lineSpacing();
    const int lines = PreviewLines(preview);
    // The strip is measured up from the row's bottom edge. QRect::bottom() is the last pixel
    // inside, hence the + 1: a row at 100 with height 50 has bottom 149, and two lines of 15 start
    // at 120. The width is the viewport's, so the text runs across the columns.
    QRect area(option.rect.left() + kPreviewIndent, option.rect.bottom() + 1 - lines * lineHeight,
               viewport()->width() - kPreviewIndent, lines * lineHeight);
    // The view goes on using this painter for further rows, so the pen set here must not remain.
    painter->save();
    const bool selected = selectionModel()->isSelected(index);
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::Link));
    // Without a word-wrap flag the text breaks only at its line feeds, which keeps it to the
    // number of lines counted.
    painter->drawText(area, Qt::AlignLeft | Qt::AlignTop, preview);
    painter->restore();
}
