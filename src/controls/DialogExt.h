// The base of every input dialog. When the user confirms with OK (item id 1), the dialog asks
// itself whether the input is acceptable (Validate); a refusal is never a message box: the focus
// goes to the control at fault and, when the user was already there or clicked OK directly, a
// balloon tip names the problem. Confirming with Enter from some other field first only brings
// the user to the control; confirming again from there shows the reason.
#pragma once

#include "controls/ControlIds.h"
#include "controls/MessageTip.h"

#include <QDialog>
#include <QPointer>

#include <string>

class QAbstractButton;

inline constexpr int kOkButtonId = 1;

class CDialogExt : public QDialog {
public:
    explicit CDialogExt(QWidget* parent = nullptr);

    // Registers a control under its item id, so that a refusal can name it.
    void SetControlId(int id, QWidget* control);
    QWidget* ControlById(int id) const;
    // The OK button (id 1): the default button, whose click validates before accepting.
    void SetOkButton(QAbstractButton* ok);

    // Shows a refusal at the control of that id (see the header comment); with `force` the tip
    // shows wherever the focus is. Nothing happens for an id without control. Always true.
    bool ShowValidationError(int id, const std::string& message, bool force);

    // The tip, once a refusal has shown it; null before.
    CMessageTip* MessageTip() const { return tip_.data(); }
    // The window in which Enter was last pressed, null when cleared.
    QWidget* EnterWindow() const { return enterWindow_.data(); }

protected:
    // Refuses the input by setting a message and the id of the control at fault. Called with id
    // -1 and an empty message; an empty message or id 0 accepts. The default accepts.
    virtual void Validate(int& id, std::string& message);
    // The OK command: validates, then accepts unless refused.
    void OnOk();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool TipBelongsAt(QWidget* control, bool force) const;

    ControlIds controls_;
    QPointer<QAbstractButton> okButton_;
    QPointer<QWidget> enterWindow_; // compared only
    QPointer<CMessageTip> tip_;
};

// Whether Validate's two outputs refuse the input.
inline bool IsRefusal(int id, const std::string& message)
{
    return !message.empty() && id != 0;
}
