/*
 * Shows one recipient's message at a time and leaves the choice of message to whoever handles its
 * notifications. Show builds the preview on the first call and raises initialised; the buttons
 * raise previous, next and sendPreview. Handlers answer by calling SetRecipientCount,
 * SetCurrentRecipient and ShowMessage, with the count before the position. All notifications go
 * through Raise, which turns exceptions into error boxes.
 */
#include "messageeditor/JobPreviewDialog.h"

#include "controls/DialogHelp.h"
#include "messageeditor/BrowserViews.h"
#include "messageeditor/MessageEditorWindow.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <exception>

namespace {

// The designed size; the controls below are placed for it.
constexpr int kWidth = 740;
// The rows add up to this height: the preview area ends at 44 + 356 = 400, and the disclaimer runs
// from 410 to 450, leaving a margin of 10.
constexpr int kHeight = 460;

constexpr int kMoveRight = ControlAnchorLayout::right;
constexpr int kMoveDown = ControlAnchorLayout::bottom;
// Anchor values are flags joined with |, so one control can follow two edges, as the Close button
// does.
constexpr int kStretchRight = ControlAnchorLayout::right | ControlAnchorLayout::stretchHorizontally;

} // namespace

CJobPreviewDialog::CJobPreviewDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Preview");
    setObjectName("jobPreviewDialog");
    // The editor's help page describes its Preview; it has none of its own.
    SetDialogHelp(this, kMessageEditorWindowId);
    resize(kWidth, kHeight);
    QPushButton* previous = AddButton(previousName, "&Previous", {10, 10, 90, 26}, 0);
    QPushButton* next = AddButton(nextName, "&Next", {106, 10, 90, 26}, 0);
    address_ = AddLabel(addressName, "", {206, 14, 374, 20}, kStretchRight);
    counter_ = AddLabel(counterName, "999999 of 999999", {590, 14, 140, 20}, kMoveRight);
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Hidden and never shown to the user: it only marks the rectangle that Initialise gives to the
    // preview, which it finds by this name.
    AddLabel(placeholderName, "IDC_MESSAGE_VIEWER_PLACEHOLDER", {10, 44, 720, 356}, 0)->hide();
    QLabel* disclaimer = AddLabel(nullptr,
                                  "DISCLAIMER: This preview may not reflect how the message is "
                                  "going to look like in a recipient's mailbox.",
                                  {10, 410, 500, 40}, kMoveDown);
    disclaimer->setWordWrap(true);
    QPushButton* sendPreview =
        AddButton(sendPreviewName, "&Send Preview...", {520, 416, 114, 28}, kMoveDown | kMoveRight);
    QPushButton* close = AddButton(closeName, "&Close", {640, 416, 90, 28}, kMoveDown | kMoveRight);

    // The local button pointers have the same names as the notification members, so this-> is
    // needed to reach the members.
    connect(previous, &QPushButton::clicked, this, [this] { Raise(this->previous); });
    connect(next, &QPushButton::clicked, this, [this] { Raise(this->next); });
    connect(sendPreview, &QPushButton::clicked, this, [this] { Raise(this->sendPreview); });
    // Closing raises no notification; it just ends exec.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CJobPreviewDialog::~CJobPreviewDialog() = default;

QPushButton* CJobPreviewDialog::AddButton(const char* name, const QString& text, QRect geometry,
                                          int anchor)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    layout_.Anchor(button, anchor);
    return button;
}

QLabel* CJobPreviewDialog::AddLabel(const char* name, const QString& text, QRect geometry,
                                    int anchor)
{
    auto* label = new QLabel(text, this);
    if (name)
        label->setObjectName(name);
    label->setGeometry(geometry);
    // Qt would otherwise guess the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    layout_.Anchor(label, anchor);
    return label;
}

void CJobPreviewDialog::Initialise()
{
    IMessagePreview& preview = MakeMessagePreview(this);
    // Set only once the preview exists, so a failure above lets the next Show try again, and set
    // before the notification, so a Show from a handler does not build a second one.
    initialised_ = true;
    preview.Widget()->setObjectName("preview");
    layout_.AnchorAtItem(preview.Widget(), ControlAnchorLayout::fill, placeholderName);
    // Navigate uses this pointer without a check, so it has to be set before the pane receives the
    // view.
    navigation_.preview = &preview;
    pane_.SetView(&navigation_);
    // Comes last because a handler may call ShowMessage at once, which needs the pane to have its
    // view.
    Raise(initialised);
}

QWidget* CJobPreviewDialog::GetPreviewControl() const
{
    // Null until the first Show has built the preview.
    return navigation_.preview ? navigation_.preview->Widget() : nullptr;
}

void CJobPreviewDialog::PreviewNavigation::Navigate(const std::filesystem::path& page)
{
    preview->Navigate(page);
}

void CJobPreviewDialog::Show()
{
    if (!initialised_)
        Initialise();
    // A handler of initialised may have found no recipients. Its reject came before exec and could
    // not prevent it, so closed_ carries the decision here.
    if (!closed_)
        exec();
}

void CJobPreviewDialog::Raise(Notification& notification)
{
    // No exception may leave a Qt event handler: the user is told instead.
    try {
        // Runs the handlers directly, so the dialog already shows the new message when this
        // returns; after an error it stays open.
        notification();
    } catch (const std::exception& error) {
        ShowError(ExceptionErrorText(&error));
    } catch (...) {
        ShowError(UnspecifiedExceptionText());
    }
}

void CJobPreviewDialog::SetRecipientCount(std::size_t count)
{
    if (count == 0) {
        ::ShowMessage(this, "There are no matching recipients.", MB_OK);
        // The flag covers a call made before exec, and reject covers one made while the dialog is
        // open. The stored count is left unchanged.
        closed_ = true;
        reject();
        return;
    }
    recipientCount_ = count;
}

void CJobPreviewDialog::SetCurrentRecipient(std::size_t position, const std::string& address)
{
    address_->setText(QString::fromStdString(address));
    // The position is printed as given, without an offset: position 3 with a stored count of 120
    // reads "3 of 120".
    counter_->setText(QString("%1 of %2").arg(position).arg(recipientCount_));
}

void CJobPreviewDialog::ShowMessage(const CMessage& message)
{
    pane_.SetMessage(message);
}

// The :: in the body is required, because the class's own ShowMessage takes a CMessage and hides
// the message box function.
void CJobPreviewDialog::ShowError(const std::string& text)
{
    ::ShowMessage(this, text, MB_ICONERROR);
}

void CJobPreviewDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Runs on each resize, after the base class has handled the event, to move the anchored
    // controls to the new size.
    layout_.Arrange(false, this);
}
