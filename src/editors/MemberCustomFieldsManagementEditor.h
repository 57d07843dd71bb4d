// The presenter of the subscriber fields dialog: the custom-field columns that every subscriber
// of every list carries, added and removed at once in the members file (no undo).
#pragma once

#include "editors/Editor.h"
#include "memberdaemon/MemberRecordCollection.h"

#include <string>
#include <vector>

class MemberCustomFieldsManagementEditorView {
public:
    virtual void ShowFields(const std::vector<std::string>&) {}
    virtual void ShowError(const std::string&) {}
    // The number of subscribers concerned.
    virtual void BeginProgress(int) {}
    virtual void StepProgress() {}
    virtual void EndProgress() {}

protected:
    ~MemberCustomFieldsManagementEditorView() = default;
};

class MemberCustomFieldsManagementEditor : public Editor<MemberCustomFieldsManagementEditorView> {
public:
    using View = MemberCustomFieldsManagementEditorView;

    explicit MemberCustomFieldsManagementEditor(MemberDaemon::MemberRecordCollection members)
        : members_(std::move(members))
    {
    }

    void Refresh();
    // The store's refusal ("Invalid character(s) used.", "There's already a field with that
    // name.") goes to the asking view, or to every view; false then.
    bool AddField(const std::string& name, View* asking = nullptr);
    // Every subscriber loses the field's values; the store's errors pass on.
    bool RemoveField(const std::string& name);

private:
    MemberDaemon::MemberRecordCollection members_;
};
