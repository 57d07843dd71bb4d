#include "controls/ArrivingText.h"

#include "controls/CharacterLimit.h"
#include "controls/MessageTip.h"
#include "utility/text/MarkStandIns.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The direction characters all lie between U+061C and U+2069, below any surrogate.
constexpr char16_t kFirstMark = 0x061C;

bool HoldsArrivingMarks(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar unit) {
        return unit.unicode() >= kFirstMark && MarkStandIn(unit.unicode()) != 0;
    });
}

QString WithArrivingStandIns(const QString& text)
{
    if (!HoldsArrivingMarks(text))
        return text;
    QString held;
    held.reserve(text.size() + 16);
    for (QChar unit : text) {
        const char32_t standIn = unit.unicode() >= kFirstMark ? MarkStandIn(unit.unicode()) : 0;
        if (standIn)
            held += QString::fromUcs4(&standIn, 1);
        else
            held += unit;
    }
    return held;
}

// How a box shapes what comes into it.
struct ArrivalRules {
    bool nameMarks = false;
    std::optional<TextBound> bound;

    // What the text takes against the bound.
    int Taken(const QString& text) const { return bound ? bound->Measure(text) : 0; }
    // Whether the box holds the text as it stands, where the text before the arrival took `taken`.
    bool Holds(const QString& text, int taken) const
    {
        if (nameMarks && HoldsArrivingMarks(text))
            return false;
        return !bound || bound->Measure(text) <= std::max(bound->limit, taken);
    }
    QString Held(const QString& arriving) const
    {
        return nameMarks ? WithArrivingStandIns(arriving) : arriving;
    }
    QString Kept(const QString& held, int taken, const QString& before, const QString& after) const
    {
        return bound ? FittingStart(*bound, taken, before, held, after) : held;
    }
};

// The events by which a person goes on after an arrival, which must meet the box as it holds it.
bool GoesOn(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::FocusOut:
    case QEvent::Hide:
        return true;
    default:
        return false;
    }
}

// A line edit joins what is put in next to each other into one step of undo, and starts a new
// step where its cursor moved or a selection is replaced: a move away and back (or, in an empty
// box, clearing it) ends the step before without changing anything.
void EndLineUndoStep(QLineEdit& box)
{
    if (box.hasSelectedText())
        return;
    if (box.text().isEmpty()) {
        box.clear();
        return;
    }
    const int at = box.cursorPosition();
    box.setCursorPosition(at > 0 ? at - 1 : at + 1);
    box.setCursorPosition(at);
}

// What replaced [from, to) of a text to make another.
struct Replacement {
    int from;
    int to;
    QString text;
};

// Where `after` differs from `before`.
Replacement Difference(const QString& before, const QString& after)
{
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {int(head), int(before.size() - tail), after.mid(head, after.size() - tail - head)};
}

// The arrival that made `after` of `before` in place of the box's selection [from, to) or at its
// cursor (from == to), which a line edit gives back with its text; else where the texts differ.
Replacement ArrivalInPlaceOf(const QString& before, const QString& after, int from, int to)
{
    const qsizetype length = after.size() - before.size() + (to - from);
    if (length >= 0 && after.startsWith(QStringView(before).left(from)) &&
        after.endsWith(QStringView(before).mid(to)))
        return {from, to, after.mid(from, length)};
    return Difference(before, after);
}

// The arrival that made `after` of `before` and ends at `end`, where a text box's cursor stands
// after it: a text that begins as what follows it did is placed by the cursor, not by the first
// difference. Else where the texts differ.
Replacement ArrivalEndingAt(const QString& before, const QString& after, int end)
{
    const qsizetype tail = after.size() - end;
    if (end < 0 || tail < 0 || tail > before.size() ||
        QStringView(after).mid(end) != QStringView(before).right(tail))
        return Difference(before, after);
    const int to = int(before.size() - tail);
    int from = 0;
    while (from < to && from < end && before[from] == after[from])
        ++from;
    return {from, to, after.mid(from, end - from)};
}

// A line edit's validator refuses an arrival that its box does not hold as it came, so that the
// box gives the arrival back whole with its undo history; the arrival as the box holds it then
// goes in in its place.
class LineArrivals : public QValidator {
public:
    static LineArrivals& Of(QLineEdit& box)
    {
        if (auto* arrivals = dynamic_cast<LineArrivals*>(const_cast<QValidator*>(box.validator())))
            return *arrivals;
        return *new LineArrivals(box);
    }

    ArrivalRules rules;

    // The refused arrival goes in as the box holds it, where the box gave it back from.
    void TakeRefused()
    {
        if (!refused_ || taking_)
            return;
        const Refused refused = *std::exchange(refused_, std::nullopt);
        const QString before = box_.text();
        if (before != refused.before)
            return;
        const bool selected = box_.hasSelectedText();
        const int cursor = box_.cursorPosition();
        const Replacement arrival =
            ArrivalInPlaceOf(before, refused.text, selected ? box_.selectionStart() : cursor,
                             selected ? box_.selectionEnd() : cursor);
        const QString held = rules.Held(arrival.text);
        const QString kept = rules.Kept(held, rules.Taken(before), before.left(arrival.from),
                                        before.mid(arrival.to));
        if (!kept.isEmpty()) {
            taking_ = true;
            if (arrival.to > arrival.from)
                box_.setSelection(arrival.from, arrival.to - arrival.from);
            else
                box_.setCursorPosition(arrival.from);
            EndLineUndoStep(box_);
            box_.insert(kept);
            EndLineUndoStep(box_);
            taking_ = false;
        }
        if (kept != held)
            TellAtBox(box_, rules.bound->LeftOut(box_.text()));
    }

    // A text the box is given clears its undo history; undo and redo go back to texts the box
    // held and leave a step to redo. Only what a person puts in leaves neither.
    State validate(QString& input, int& /*position*/) const override
    {
        if (taking_ || input == shown_ || !box_.isUndoAvailable() || box_.isRedoAvailable() ||
            rules.Holds(input, rules.Taken(shown_)))
            return Acceptable;
        refused_ = Refused{input, shown_};
        return Invalid;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (refused_ && GoesOn(*event))
            TakeRefused();
        return QValidator::eventFilter(watched, event);
    }

private:
    // What the box would have held, and held before.
    struct Refused {
        QString text;
        QString before;
    };

    explicit LineArrivals(QLineEdit& box) : QValidator(&box), box_(box), shown_(box.text())
    {
        box.setValidator(this);
        connect(&box, &QLineEdit::textChanged, this,
                [this](const QString& text) { shown_ = text; });
        connect(&box, &QLineEdit::inputRejected, this, [this] {
            if (refused_)
                QMetaObject::invokeMethod(
                    this, [this] { TakeRefused(); }, Qt::QueuedConnection);
        });
        box.installEventFilter(this);
    }

    QLineEdit& box_;
    QString shown_;
    mutable std::optional<Refused> refused_;
    bool taking_ = false;
};

// A text document tells of a change twice: where it was, while it may not change again, and
// that it happened, when it may. The arrival is noted at the first and shaped at the second, as
// part of the arrival's own step of undo. Where it was may take in more than the arrival (a drop
// tells of its whole paragraph): a bounded box compares its texts.
class TextArrivals : public QObject {
public:
    static TextArrivals& Of(QPlainTextEdit& box)
    {
        for (QObject* child : box.children())
            if (auto* arrivals = dynamic_cast<TextArrivals*>(child))
                return *arrivals;
        return *new TextArrivals(box);
    }

    ArrivalRules rules;

    void Remember()
    {
        if (!rules.bound)
            return;
        shown_ = box_.toPlainText();
        taken_ = rules.bound->Measure(shown_);
    }

private:
    struct Arrival {
        int position;
        int added;
        QString before;
        int takenBefore;
    };

    explicit TextArrivals(QPlainTextEdit& box) : QObject(&box), box_(box)
    {
        QTextDocument* document = box.document();
        connect(document, &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { Note(position, added); });
        connect(document, &QTextDocument::contentsChanged, this, [this] { Shape(); });
    }

    // As for a line edit, only what a person puts in leaves an undo step and none to redo.
    void Note(int position, int added)
    {
        if (shaping_)
            return;
        Arrival arrival{position, added, shown_, taken_};
        Remember();
        const QTextDocument& document = *box_.document();
        if (added > 0 && document.isUndoAvailable() && !document.isRedoAvailable())
            arrival_ = std::move(arrival);
    }

    // The arrival in the box as it is now.
    Replacement Arrived(const Arrival& arrival) const
    {
        if (rules.bound)
            return ArrivalEndingAt(arrival.before, shown_, box_.textCursor().position());
        QTextCursor range(box_.document());
        range.setPosition(arrival.position);
        range.setPosition(
            std::min(arrival.position + arrival.added, box_.document()->characterCount() - 1),
            QTextCursor::KeepAnchor);
        return {arrival.position, arrival.position,
                range.selectedText().replace(QChar::ParagraphSeparator, u'\n')};
    }

    void Shape()
    {
        if (shaping_ || !arrival_)
            return;
        const Arrival arrival = *std::exchange(arrival_, std::nullopt);
        const Replacement arrived = Arrived(arrival);
        const QString held = rules.Held(arrived.text);
        const bool over = rules.bound && taken_ > std::max(rules.bound->limit, arrival.takenBefore);
        if (held == arrived.text && !over)
            return;
        const int end = arrived.from + int(arrived.text.size());
        const QString kept =
            over ? rules.Kept(held, arrival.takenBefore, shown_.left(arrived.from), shown_.mid(end))
                 : held;
        QTextDocument& document = *box_.document();
        shaping_ = true;
        if (kept.isEmpty() && arrived.to > arrived.from) {
            // Nothing fits in place of what it replaced, which comes back; nor is it to redo.
            document.undo();
            document.clearUndoRedoStacks(QTextDocument::RedoStack);
        } else {
            QTextCursor range(&document);
            range.setPosition(arrived.from);
            range.setPosition(end, QTextCursor::KeepAnchor);
            range.joinPreviousEditBlock();
            range.insertText(kept);
            range.endEditBlock();
        }
        shaping_ = false;
        Remember();
        if (kept != held)
            TellAtBox(box_, rules.bound->LeftOut(box_.toPlainText()));
    }

    QPlainTextEdit& box_;
    std::optional<Arrival> arrival_;
    QString shown_;
    int taken_ = 0;
    bool shaping_ = false;
};

} // namespace

void NameArrivingMarks(QLineEdit& box)
{
    LineArrivals::Of(box).rules.nameMarks = true;
}

void NameArrivingMarks(QPlainTextEdit& box)
{
    TextArrivals::Of(box).rules.nameMarks = true;
}

void BoundArrivals(QLineEdit& box, TextBound bound)
{
    LineArrivals::Of(box).rules.bound = std::move(bound);
}

void BoundArrivals(QPlainTextEdit& box, TextBound bound)
{
    TextArrivals& arrivals = TextArrivals::Of(box);
    arrivals.rules.bound = std::move(bound);
    arrivals.Remember();
}

void ShapeArrivals(QLineEdit& box)
{
    if (auto* arrivals = dynamic_cast<LineArrivals*>(const_cast<QValidator*>(box.validator())))
        arrivals->TakeRefused();
}

void TellAtBox(QWidget& box, const QString& message)
{
    QWidget* window = box.window();
    CMessageTip* tip = nullptr;
    for (QObject* child : window->children())
        if ((tip = dynamic_cast<CMessageTip*>(child)))
            break;
    if (!tip)
        tip = new CMessageTip(window);
    tip->Show(QRect(box.mapTo(window, QPoint(0, 0)), box.size()), message);
}
