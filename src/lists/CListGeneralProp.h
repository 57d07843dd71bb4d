// The General page of a list's sheet: name, description, "use while processing mail" and the
// button to the schedule. A thin view over ListGeneralEditor.
#pragma once

#include "editors/ListGeneralEditor.h"
#include "lists/CListPropertyPage.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class CListGeneralProp : public CListPropertyPage, private ListGeneralView {
public:
    static constexpr int nameId = 1036;
    static constexpr int descriptionId = 1037;
    static constexpr int enabledId = 1011;
    static constexpr int scheduleId = 1003;

    CListGeneralProp(const DataLayer::CMailingList& list, bool isNew);

    void Validate(int& id, std::string& message) override;
    // True before the page is built: the name is not loaded yet.
    bool IsValid() override;
    bool IsModified() override { return editor_.IsModified(); }
    void Commit() override { editor_.Commit(); }

    const ListGeneralEditor& Editor() const { return editor_; }

protected:
    void BuildPage() override;

private:
    bool NameMissing() override;
    bool NameNotUnique() override;
    void EditSchedule();

    ListGeneralEditor editor_;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    std::string refusal_;
};
