// CAddressEdit: a one-line box for e-mail addresses that offers the addresses used before, from
// one history shared by every such box in the process, matching the typed text anywhere and
// without regard to case. The window that owns a box adds its trimmed text to the history when
// a message is saved or sent with it (Remember), so that a fragment typed on the way to an
// address is never offered again; the history is read from section "AutoComplete" of the
// configuration at start-up and written back at exit. What is used is remembered as it is: no
// address check. Enter takes the address
// chosen in the list; with none chosen it goes to the dialog, as in any other box. The list
// closes when the keyboard goes to another field, and no key after that reaches this box, also
// none that the display still hands to the closed list.
#pragma once

#include <QLineEdit>

#include <string>
#include <vector>

class QCompleter;
class QKeyEvent;
class QMouseEvent;
class QStringListModel;

class CAddressEdit : public QLineEdit {
public:
    explicit CAddressEdit(QWidget* parent = nullptr);
    ~CAddressEdit() override;

    // Switches completion on.
    void Init();
    // Sets the text without offering completions for it.
    void SetAddressText(const QString& text);
    // Adds the trimmed text, unless blank, to the history: a message was saved or sent with it.
    void Remember() const;

    // The history, most recent first.
    static const std::vector<std::string>& GetHistory();
    // Puts the text first unless an entry equal to it (with case) exists; at the limit
    // (AutoComplete/MaxAddressCount) the oldest entry goes.
    static void AddToHistory(const std::string& text);
    static void ClearHistory();
    // Appends the stored entries ("AddressCount", "Address%i"), trimmed, blanks skipped.
    static void LoadHistory();
    // Writes the count and every entry; keys of a longer earlier history stay unread.
    static void SaveHistory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool PassedOnLateKey(QEvent& event);
    bool TookEnter(const QKeyEvent& key);
    bool TookClickOutside(const QMouseEvent& click);
    void OnFocusChanged(QWidget* old, QWidget* now);

    QCompleter* completer_;
    QStringListModel* candidates_;
};
