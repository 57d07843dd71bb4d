/*
 * Passes column changes to the members collection and tells the views about errors and progress.
 * Neither change sends the new field names; Refresh does that.
 */
#include "editors/MemberCustomFieldsManagementEditor.h"

#include <exception>

void MemberCustomFieldsManagementEditor::Refresh()
{
    NotifyViews(&View::ShowFields, members_.GetCustomFieldNames());
}

bool MemberCustomFieldsManagementEditor::AddField(const std::string& name, View* asking)
{
    try {
        members_.AddCustomField(name);
    } catch (const std::exception& error) {
        const std::string message = error.what();
        if (asking)
            asking->ShowError(message);
        else
            NotifyViews(&View::ShowError, message);
        return false;
    }
    return true;
}

bool MemberCustomFieldsManagementEditor::RemoveField(const std::string& name)
{
    NotifyViews(&View::BeginProgress, static_cast<int>(members_.Count()));
    try {
        members_.RemoveCustomField(name);
    } catch (...) {
        // The progress display is closed on failure too, before the error goes on to the caller.
        NotifyViews(&View::EndProgress);
        throw;
    }
    NotifyViews(&View::EndProgress);
    return true;
}
