#include "controls/AddressEdit.h"

#include "controls/PlainText.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/MarkStandIns.h"
#include "utility/text/TrimText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringListModel>

#include <algorithm>

namespace {

constexpr const char* kSection = "AutoComplete";

std::vector<std::string>& History()
{
    static std::vector<std::string> history;
    return history;
}

std::string AddressKey(std::size_t index)
{
    return "Address" + std::to_string(index);
}

} // namespace

CAddressEdit::CAddressEdit(QWidget* parent)
    : QLineEdit(parent), completer_(new QCompleter(this)), candidates_(new QStringListModel(this))
{
    completer_->setModel(candidates_);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
}

// The application's focus changes while the box is destroyed, when it held the keyboard.
CAddressEdit::~CAddressEdit()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void CAddressEdit::Init()
{
    setCompleter(completer_);
    completer_->popup()->setObjectName("addressSuggestions");
    completer_->popup()->installEventFilter(this);
}

bool CAddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == completer_->popup()) {
        if (PassedOnLateKey(*event))
            return true;
        if (event->type() == QEvent::KeyPress && TookEnter(*static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::MouseButtonPress &&
            TookClickOutside(*static_cast<QMouseEvent*>(event)))
            return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

// The open list holds the keyboard, and the display goes on handing keys to the list's window
// until the program's release of the keyboard reaches it: keys typed at once after the list
// closed (the keyboard went to another field, or Escape) come to the closed list, whose completer
// would hand them to this box, Enter among them to the dialog with this box's text. They go to
// the widget that has the keyboard now, as the next keys do; with none in the program, nowhere.
bool CAddressEdit::PassedOnLateKey(QEvent& event)
{
    const QEvent::Type type = event.type();
    if (completer_->popup()->isVisible() ||
        (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
         type != QEvent::ShortcutOverride))
        return false;
    if (QWidget* now = QApplication::focusWidget(); now && now != completer_->popup())
        QCoreApplication::sendEvent(now, &event);
    return true;
}

// Enter in the list of addresses typed before takes the one the person chose in it. With none
// chosen, the box keeps what was typed and Enter does what it does in the dialog (its default
// button): the list also shows when the typed address is one of those it offers, and Enter would
// otherwise only close it.
bool CAddressEdit::TookEnter(const QKeyEvent& key)
{
    QAbstractItemView* popup = completer_->popup();
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (!enter || popup->currentIndex().isValid())
        return false;
    popup->hide();
    QKeyEvent typed(key.type(), key.key(), key.modifiers(), key.text());
    QCoreApplication::sendEvent(this, &typed);
    return true;
}

// The list holds the pointer while it is open, and the completer closes it on a click outside
// and drops the click. The field clicked takes the keyboard, as it does when no list is open.
bool CAddressEdit::TookClickOutside(const QMouseEvent& click)
{
    QAbstractItemView* popup = completer_->popup();
    if (popup->rect().contains(click.position().toPoint()))
        return false;
    popup->hide();
    for (QWidget* clicked = QApplication::widgetAt(click.globalPosition().toPoint()); clicked;
         clicked = clicked->parentWidget()) {
        if (clicked->isEnabled() && (clicked->focusPolicy() & Qt::ClickFocus)) {
            clicked->setFocus(Qt::MouseFocusReason);
            break;
        }
        if (clicked->isWindow())
            break;
    }
    return true;
}

// The completer keeps its list open through the edit's focus-out, which it takes for the list's
// own opening, and hands every key pressed in the list to the edit. So when the keyboard goes to
// another field (an Alt+letter, Tab, a click), the list closes here: the next keys go to that
// field, and the edit gets the focus-out that the completer held back.
void CAddressEdit::OnFocusChanged(QWidget* old, QWidget* now)
{
    QAbstractItemView* popup = completer_->popup();
    if (old != this || now == popup || !popup->isVisible())
        return;
    popup->hide();
    QFocusEvent left(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(this, &left);
}

// The completer follows only what the user types (textEdited), so a text set here opens no list.
void CAddressEdit::SetAddressText(const QString& text)
{
    setText(text);
}

const std::vector<std::string>& CAddressEdit::GetHistory()
{
    return History();
}

void CAddressEdit::AddToHistory(const std::string& text)
{
    std::vector<std::string>& history = History();
    if (std::find(history.begin(), history.end(), text) != history.end())
        return;
    const std::size_t limit = static_cast<std::size_t>(
        std::max(0, GetSettingInt(Settings::AutoComplete::MaxAddressCount)));
    if (!history.empty() && history.size() >= limit)
        history.pop_back();
    history.insert(history.begin(), text);
}

void CAddressEdit::ClearHistory()
{
    History().clear();
}

void CAddressEdit::LoadHistory()
{
    const int count = ReadIniInt(kSection, "AddressCount", 0);
    for (int index = 0; index < count; ++index) {
        const std::string text(TrimWhiteSpace(ReadIniString(kSection, AddressKey(index), "")));
        if (!text.empty())
            History().push_back(text);
    }
}

void CAddressEdit::SaveHistory()
{
    const std::vector<std::string>& history = History();
    WriteIniInt(static_cast<std::int32_t>(history.size()), kSection, "AddressCount");
    for (std::size_t index = 0; index < history.size(); ++index)
        WriteIniString(history[index], kSection, AddressKey(index));
}

void CAddressEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Offered as the box holds a stored text, so that a direction character in an address taken
    // from the list shows by name, as typed or stored ones do.
    QStringList entries;
    for (const std::string& entry : History())
        entries.append(QString::fromStdString(WithMarkStandIns(entry)));
    candidates_->setStringList(entries);
}

void CAddressEdit::Remember() const
{
    const std::string used(TrimWhiteSpace(EditedText(*this)));
    if (!used.empty())
        AddToHistory(used);
}
