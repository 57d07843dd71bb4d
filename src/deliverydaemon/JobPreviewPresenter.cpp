/*
 * Pages through the recipients in answer to the view's signals. The constructor connects to the
 * view and loads the ids; Run then shows the view, whose initialised signal brings the count and
 * the first message. Next and previous move the position within the list and redraw.
 */
#include "deliverydaemon/JobPreviewPresenter.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <exception>

namespace DeliveryDaemon {

namespace {

// The text the user is shown for what reading the recipients raised.
std::string ErrorTextOf(std::exception_ptr raised)
{
    try {
        std::rethrow_exception(raised);
    } catch (const CZqkException& error) {
        return FormatExceptionMessage("%s", &error);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return InternalErrorText();
    }
}

} // namespace

JobPreviewPresenter::JobPreviewPresenter(IJobPreviewView& view, IJobPreviewModel& model)
    : view_(view), model_(model)
{
    // The scoped connections end with the presenter, so the view's later signals cannot reach a
    // destroyed object.
    connections_ = {view_.initialised.connect([this] { OnInitialised(); }),
                    view_.next.connect([this] { OnNext(); }),
                    view_.previous.connect([this] { OnPrevious(); }),
                    view_.sendPreview.connect([this] { sendPreview(); })};
    try {
        recipientIds_ = model_.GetRecipientIds();
    } catch (...) {
        std::string text = ErrorTextOf(std::current_exception());
        try {
            view_.ShowError(text);
        } catch (...) {
            // The error could not be shown either; the empty preview still tells the user.
        }
        // With no ids, OnInitialised reports a count of 0 and shows no message.
        recipientIds_.clear();
    }
}

void JobPreviewPresenter::Run()
{
    view_.Show();
}

void JobPreviewPresenter::OnInitialised()
{
    view_.SetRecipientCount(recipientIds_.size());
    if (!recipientIds_.empty())
        ShowCurrent();
}

void JobPreviewPresenter::OnNext()
{
    // Adding to the position avoids size() - 1, which would wrap around for an empty list. With
    // three recipients, position 2 is the last and stays.
    if (current_ + 1 >= recipientIds_.size())
        return;
    ++current_;
    ShowCurrent();
}

void JobPreviewPresenter::OnPrevious()
{
    if (current_ == 0 || recipientIds_.empty())
        return;
    --current_;
    ShowCurrent();
}

void JobPreviewPresenter::ShowCurrent()
{
    // Needs a non-empty list; the three callers check that first.
    std::int64_t id = recipientIds_[current_];
    view_.SetCurrentRecipient(current_ + 1, model_.GetRecipientAddress(id));
    view_.ShowMessage(model_.GetRecipientMessage(id));
}

} // namespace DeliveryDaemon
