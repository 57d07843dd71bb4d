// A page of a property sheet (PropertySheetExt.h) that can refuse its input. Its controls are
// made when the page is first needed (shown, or validated by the sheet), so a page never shown
// still validates the values it would start with.
#pragma once

#include "controls/ControlIds.h"
#include "controls/MessageTip.h"

#include <QPointer>
#include <QWidget>

#include <string>

class CPropertyPageExt : public QWidget {
public:
    explicit CPropertyPageExt(const QString& title, QWidget* parent = nullptr);

    void SetControlId(int id, QWidget* control);
    QWidget* ControlById(int id) const;

    // Refuses the input as CDialogExt::Validate does: a message and the id of the control at
    // fault; an empty message or id 0 accepts. The default accepts.
    virtual void Validate(int& id, std::string& message);
    // Shows the tip at the control of that id (nothing for an unknown id); the caller moves the
    // focus.
    void ShowValidationError(int id, const std::string& message, bool beep);

    // Builds the page's controls once.
    void EnsureBuilt();
    bool IsBuilt() const { return built_; }
    CMessageTip* MessageTip() const { return tip_.data(); }

protected:
    // Makes the page's controls and fills them with their first values.
    virtual void BuildPage() {}

private:
    ControlIds controls_;
    QPointer<CMessageTip> tip_;
    bool built_ = false;
};
