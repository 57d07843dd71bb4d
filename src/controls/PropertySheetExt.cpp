#include "controls/PropertySheetExt.h"

#include "controls/DialogHelp.h"
#include "controls/PropertyPageExt.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

// A wizard shows no tabs: the first field of its page takes the keyboard, as a dialog's first
// field does. The page comes after the sheet's buttons in the focus chain (it is made later).
void FocusFirstFieldOf(QWidget* page)
{
    for (QWidget* at = page->nextInFocusChain(); at && at != page; at = at->nextInFocusChain()) {
        if (page->isAncestorOf(at) && at->isVisibleTo(page) && at->isEnabled() &&
            (at->focusPolicy() & Qt::TabFocus)) {
            at->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace

ButtonCaptions GetStandardButtonCaptions()
{
    return {{kSheetOkId, "OK"},        {kSheetCancelId, "Cancel"}, {kSheetHelpId, "Help"},
            {kSheetApplyId, "Apply"},  {kSheetBackId, "Back"},     {kSheetNextId, "Next"},
            {kSheetFinishId, "Finish"}};
}

CPropertySheetExt::CPropertySheetExt(const QString& caption, ButtonCaptions captions,
                                     QWidget* parent, int startPage)
    : QDialog(parent), captions_(std::move(captions)), tabs_(new QTabWidget(this)),
      buttonRow_(new QHBoxLayout), startPage_(startPage)
{
    setWindowTitle(caption);
    tabs_->setObjectName(QStringLiteral("pages"));
    buttonRow_->addStretch();
    const std::pair<int, const char*> buttons[] = {
        {kSheetBackId, "back"}, {kSheetNextId, "next"},     {kSheetFinishId, "finish"},
        {kSheetOkId, "ok"},     {kSheetCancelId, "cancel"}, {kSheetHelpId, "help"}};
    for (const auto& [id, name] : buttons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        buttonRow_->addWidget(button);
        buttons_[id] = button;
        connect(button, &QPushButton::clicked, this, [this, id = id] { OnCommand(id); });
    }
    buttons_[kSheetOkId]->setDefault(true);
    buttons_[kSheetHelpId]->setEnabled(HasHelpOpener());
    for (int id : {kSheetBackId, kSheetNextId, kSheetFinishId})
        buttons_[id]->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttonRow_);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (auto* page = dynamic_cast<CPropertyPageExt*>(tabs_->widget(index)))
            page->EnsureBuilt();
        UpdateWizardButtons();
    });
}

void CPropertySheetExt::AddPage(QWidget* page)
{
    tabs_->addTab(page, page->windowTitle());
    UpdateWizardButtons();
}

void CPropertySheetExt::RemovePage(QWidget* page)
{
    const int index = tabs_->indexOf(page);
    if (index < 0)
        return;
    tabs_->removeTab(index);
    UpdateWizardButtons();
}

bool CPropertySheetExt::HasPage(QWidget* page) const
{
    return tabs_->indexOf(page) >= 0;
}

void CPropertySheetExt::SetWizardMode()
{
    wizard_ = true;
    tabs_->tabBar()->hide();
    // The tab widget hands the focus to its tab bar, which a wizard hides: as the first widget of
    // the focus chain it would take the focus that the window gives on activation, and keep it
    // nowhere, so that no key reached the wizard until a field was clicked.
    tabs_->setFocusPolicy(Qt::NoFocus);
    buttons_[kSheetOkId]->hide();
    buttons_[kSheetNextId]->setDefault(true);
    UpdateWizardButtons();
}

void CPropertySheetExt::AddLeftButton(QPushButton* button)
{
    buttonRow_->insertWidget(0, button);
}

int CPropertySheetExt::PageCount() const
{
    return tabs_->count();
}

QWidget* CPropertySheetExt::Page(int index) const
{
    return tabs_->widget(index);
}

int CPropertySheetExt::ActivePageIndex() const
{
    return tabs_->currentIndex();
}

void CPropertySheetExt::SetActivePage(int index)
{
    if (auto* page = dynamic_cast<CPropertyPageExt*>(tabs_->widget(index)))
        page->EnsureBuilt();
    tabs_->setCurrentIndex(index);
    if (wizard_ && isVisible())
        FocusFirstFieldOf(tabs_->currentWidget());
}

QPushButton* CPropertySheetExt::Button(int id) const
{
    auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

bool CPropertySheetExt::ValidatePages()
{
    for (int index = 0; index < tabs_->count(); ++index) {
        auto* page = dynamic_cast<CPropertyPageExt*>(tabs_->widget(index));
        if (!page)
            continue;
        page->EnsureBuilt(); // a page never shown validates the values it starts with
        int id = -1;
        std::string message;
        page->Validate(id, message);
        if (message.empty() || id == 0)
            continue;
        if (index != tabs_->currentIndex())
            SetActivePage(index);
        if (QWidget* control = page->ControlById(id)) {
            page->ShowValidationError(id, message, true);
            control->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    return true;
}

void CPropertySheetExt::OnCommand(int id)
{
    switch (id) {
    case kSheetOkId:
    case kSheetFinishId:
        if (ValidatePages())
            accept();
        break;
    case kSheetNextId:
        if (ValidatePages() && tabs_->currentIndex() + 1 < tabs_->count())
            SetActivePage(tabs_->currentIndex() + 1);
        break;
    case kSheetBackId:
        if (tabs_->currentIndex() > 0)
            SetActivePage(tabs_->currentIndex() - 1);
        break;
    case kSheetCancelId:
        reject();
        break;
    case kSheetHelpId:
        OpenHelpAt(this);
        break;
    default:
        break;
    }
}

void CPropertySheetExt::showEvent(QShowEvent* event)
{
    if (!initialised_) {
        initialised_ = true;
        // Read before anything below resizes: only a size given before the show is the caller's.
        const bool sizeGiven = testAttribute(Qt::WA_Resized);
        ApplyCaptions();
        if (startPage_ >= 0 && startPage_ < tabs_->count())
            SetActivePage(startPage_);
        else if (auto* page = dynamic_cast<CPropertyPageExt*>(tabs_->currentWidget()))
            page->EnsureBuilt();
        UpdateWizardButtons();
        if (!wizard_)
            ShowWholeTabTitles(sizeGiven);
        else if (tabs_->currentWidget())
            FocusFirstFieldOf(tabs_->currentWidget());
    }
    QDialog::showEvent(event);
}

// Tab titles are never cut short. The tab widget asks for the width of its widest page only, so
// a sheet of narrow pages would open scrolling or eliding its tab row; it opens wide enough for
// the whole row instead, unless its caller gave it a size (one remembered from the last time).
void CPropertySheetExt::ShowWholeTabTitles(bool sizeGiven)
{
    QTabBar* bar = tabs_->tabBar();
    bar->setElideMode(Qt::ElideNone);
    if (sizeGiven)
        return;
    layout()->activate();
    const int missing = bar->sizeHint().width() - bar->width();
    if (missing > 0)
        resize(width() + missing, height());
}

void CPropertySheetExt::ApplyCaptions()
{
    for (const auto& [id, caption] : captions_)
        if (QPushButton* button = Button(static_cast<int>(id)))
            button->setText(QString::fromStdString(caption));
}

void CPropertySheetExt::UpdateWizardButtons()
{
    if (!wizard_)
        return;
    bool last = tabs_->currentIndex() + 1 >= tabs_->count();
    buttons_[kSheetBackId]->setVisible(true);
    buttons_[kSheetBackId]->setEnabled(tabs_->currentIndex() > 0);
    buttons_[kSheetNextId]->setVisible(!last);
    buttons_[kSheetFinishId]->setVisible(last);
    (last ? buttons_[kSheetFinishId] : buttons_[kSheetNextId])->setDefault(true);
}

CSmallPropertySheet::CSmallPropertySheet(const QString& caption, QWidget* parent, int startPage)
    : CPropertySheetExt(caption, GetStandardButtonCaptions(), parent, startPage)
{
}

void CSmallPropertySheet::showEvent(QShowEvent* event)
{
    CPropertySheetExt::showEvent(event);
    if (!fitted_) {
        fitted_ = true;
        FitToStartPage();
    }
}

// The tabs are as large as the largest page; the sheet gives back what its start page leaves
// unused.
void CSmallPropertySheet::FitToStartPage()
{
    QWidget* page = Tabs()->currentWidget();
    if (!page)
        return;
    layout()->activate();
    QSize wanted = page->sizeHint().expandedTo(page->minimumSizeHint());
    QSize spare = page->size() - wanted;
    if (spare.width() <= 0 && spare.height() <= 0)
        return;
    setMinimumSize(0, 0);
    resize(size() - spare.expandedTo(QSize(0, 0)));
    if (!IsWizard())
        ShowWholeTabTitles(false); // gives back what the tab row needs
}
