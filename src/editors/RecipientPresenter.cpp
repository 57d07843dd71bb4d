/*
 * Ties its two handlers to the dialog's signals in the constructor, so the dialog drives all the
 * work while Run waits.
 */
#include "editors/RecipientPresenter.h"

RecipientPresenter::RecipientPresenter(IRecipientView& view, IRecipientModel& model)
    : view_(view), model_(model),
      initialised_(view.initialised.connect([this] { OnInitialize(); })),
      ok_(view.ok.connect([this] { OnOk(); }))
{
}

void RecipientPresenter::OnInitialize()
{
    for (const std::string& name : model_.GetMailingLists())
        view_.AddMailingList(name);
    // Ticking needs the entries added above, as CheckMailingList throws for a name it cannot find.
    for (const std::string& name : model_.GetSelectedMailingLists())
        view_.CheckMailingList(name);
    // The lists must hold their entries before rows are selected in them.
    view_.SetFilterFields(model_.GetFilterFields());
    view_.SetFilterOperators(model_.GetFilterOperators());
    view_.SetFilters(model_.GetFilters());
}

void RecipientPresenter::OnOk()
{
    const std::vector<std::string> checked = view_.GetCheckedMailingLists();
    if (checked.empty()) {
        // Without Accept the dialog stays open and the model is untouched.
        view_.ShowNoSelectionError();
        return;
    }
    // The model is written before the dialog closes, so an exception here skips Accept.
    model_.SetSelectedMailingLists(checked);
    model_.SetFilters(view_.GetFilters());
    view_.Accept();
}
