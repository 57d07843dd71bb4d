// Joins the Recipients dialog to its model: fills the dialog when it is ready and, on OK, writes
// the ticked lists and the filter rows back, refusing OK while no list is ticked.
#pragma once

#include "editors/RecipientModel.h"
#include "editors/RecipientView.h"

#include <boost/signals2/connection.hpp>

class RecipientPresenter {
public:
    // Neither is owned; both outlive the presenter.
    RecipientPresenter(IRecipientView& view, IRecipientModel& model);

    // Runs the dialog; true when it ended with OK (the model then holds the choice).
    bool Run() { return view_.ShowModal(); }

    void OnInitialize();
    void OnOk();

private:
    IRecipientView& view_;
    IRecipientModel& model_;
    boost::signals2::scoped_connection initialised_;
    boost::signals2::scoped_connection ok_;
};
