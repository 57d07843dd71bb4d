/*
 * Shows and edits the mail rules of one list as a Subscribe, Unsubscribe or Reply page, depending
 * on the kind given at construction. The values live in editor_: BuildPage loads them and ties
 * each check box to a bool in editor_.Boxes(), ReadControls copies the boxes into those bools, and
 * PushValues copies the bools back. Links and buttons open dialogs on copies, which replace the
 * edited value only when the dialog is accepted. Validation and commit read the controls first and
 * then leave the decision and the storing to editor_.
 */
#include "lists/CListRulePage.h"

#include "controls/AddressesDialog.h"
#include "controls/DialogHelp.h"
#include "controls/UrlLink.h"
#include "datalayer/CParseField.h"
#include "engine/DataFieldEnumerators.h"
#include "engine/EngineRegistry.h"
#include "lists/CConditionsDialog.h"
#include "lists/CListPropertySheet.h"
#include "lists/CListSelectionDialog.h"
#include "lists/CParsingProperties.h"
#include "lists/ForwardOptionsDialog.h"
#include "lists/ListPageServices.h"
#include "lists/ReplyThrottleDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const char* const kEditReplyText = "Please edit the reply message.\n\nClick the \"message\" link.";
const char* const kEditReplyButtonText = "Please edit the reply message.\n\nClick \"Message\".";
const char* const kEditNewMessageText = "Please edit the new message sent to one or more email "
                                        "addresses.\n\nClick the \"message\" link.";
const char* const kEditConfirmationText =
    "Please edit the confirmation message.\n\nClick the \"message\" link.";

const char* RulePageTitle(RulePageKind kind)
{
    // Reply leaves the switch for the return after it, so the function returns a value on every
    // path. The two switches below are built the same way.
    switch (kind) {
    case RulePageKind::subscribe:
        return "Subscribe";
    case RulePageKind::unsubscribe:
        return "Unsubscribe";
    case RulePageKind::reply:
        break;
    }
    return "Reply";
}

// The page's template id, which names its help topic.
int RulePageId(RulePageKind kind)
{
    switch (kind) {
    case RulePageKind::subscribe:
        return 285;
    case RulePageKind::unsubscribe:
        return 276;
    case RulePageKind::reply:
        break;
    }
    return 277;
}

const char* RulePageObjectName(RulePageKind kind)
{
    switch (kind) {
    case RulePageKind::subscribe:
        return "subscribePage";
    case RulePageKind::unsubscribe:
        return "unsubscribePage";
    case RulePageKind::reply:
        break;
    }
    return "replyPage";
}

// The window is looked up at each use and not kept, because the page is constructed before a sheet
// takes it in; until then window() would give the page itself.
QWidget* RulePageOwner(QWidget* page)
{
    return page->window();
}

} // namespace

// No controls are made and no rule is loaded here; both wait for BuildPage. The two dialogs are
// kept as callables, and RunRuleDialog does nothing when one is empty.
CListRulePage::CListRulePage(RulePageKind kind, const DataLayer::CMailingList& list, bool isNew)
    : CListPropertyPage(RulePageTitle(kind)), editor_(kind, list, isNew)
{
    setObjectName(RulePageObjectName(kind));
    SetDialogHelp(this, RulePageId(kind));
    // The flag is true for the Reply page only. The lambda captures it by value because it is
    // called long after the constructor has returned.
    const bool withSender = kind == RulePageKind::reply;
    editConditions = [withSender](DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule,
                                  QWidget* owner) {
        return EditRuleConditions(list, rule, withSender, owner);
    };
    editParsing = [](DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule, QWidget* owner) {
        return EditFormParsing(list, rule, owner);
    };
}

// Registers the box with the bool it edits, so ReadControls and PushValues handle it without
// knowing its meaning. The pointer must stay valid as long as the page, which is why callers pass
// fields of editor_.Boxes().
QCheckBox* CListRulePage::AddBox(const char* text, const char* name, bool* value)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(name);
    boxes_[box] = value;
    // Qt emits clicked when the user operates the box but not on setChecked, so PushValues can
    // fill the boxes without marking the page modified.
    connect(box, &QCheckBox::clicked, this, [this] {
        editor_.MarkModified();
        ReadControls();
    });
    return box;
}

CURLLink* CListRulePage::AddLink(const char* text, const char* name, int id,
                                 std::function<void()> run)
{
    auto* link = new CURLLink(text, QString(), this);
    link->setObjectName(name);
    link->SetActivateHandler(std::move(run));
    // An id of 0 leaves the link without a control id. Validate names controls by these ids, so a
    // link it refers to needs one.
    if (id)
        SetControlId(id, link);
    return link;
}

// Puts widgets side by side without gaps, so that box, link and label read as one sentence; the
// texts carry their own spaces. The trailing stretch keeps them at the left. The row has no parent
// until addLayout takes it, and the widgets then become children of rows_.
static QHBoxLayout* RulePageRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

void CListRulePage::BuildPage()
{
    // Loading comes first because the boxes are tied to the editor's values and filled from them
    // below.
    editor_.Load();
    auto* layout = new QVBoxLayout(this);
    // rows_ holds everything that the enabling box switches off together. The enabling box goes
    // into the outer layout, since inside rows_ it would be disabled too and could not be checked
    // again.
    rows_ = new QWidget(this);
    rows_->setLayout(new QVBoxLayout);
    rows_->layout()->setContentsMargins(0, 0, 0, 0);
    switch (editor_.Kind()) {
    case RulePageKind::subscribe:
        enabler_ = AddBox("&Enable subscription by email ", "byEmail", &editor_.Boxes().byEmail);
        SetControlId(byEmailSubscribeId, enabler_);
        BuildSubscribeRows();
        break;
    case RulePageKind::unsubscribe:
        enabler_ = AddBox("&Enable unsubscribe by email ", "byEmail", &editor_.Boxes().byEmail);
        SetControlId(byEmailUnsubscribeId, enabler_);
        BuildUnsubscribeRows();
        break;
    case RulePageKind::reply:
        BuildReplyRows();
        break;
    }
    // Needs the action rows in place, because it inserts in front of them and appends behind them.
    AddSections(editor_.Kind() == RulePageKind::reply ? 1248 : parsingId);
    if (enabler_) {
        layout->addWidget(enabler_);
        connect(enabler_, &QCheckBox::clicked, this, [this] { ApplyEnableRule(); });
    }
    layout->addWidget(rows_);
    layout->addStretch();
    // The boxes are filled before ApplyEnableRule, which reads the enabling box itself. The Reply
    // page has no such box, so its rows stay enabled.
    PushValues();
    ApplyEnableRule();
}

void CListRulePage::BuildSubscribeRows()
{
    auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
    QCheckBox* optIn = AddBox("Enable &double opt-in (send confirmation", "doubleOptIn",
                              &editor_.Boxes().doubleOptIn);
    SetControlId(doubleOptInId, optIn);
    // The parts read as "Enable double opt-in (send confirmation message)". This link edits the
    // reply message of the filter rule, while the reply link below edits that of the action rule;
    // mixing them up would overwrite the other text.
    rows->addLayout(RulePageRow({optIn,
                                 AddLink("message", "confirmationMessage", confirmationLinkId,
                                         [this] { EditReplyMessage(editor_.FilterRule(), true); }),
                                 new QLabel(")", rows_)}));
    QCheckBox* reply = AddBox("&Reply with a", "reply", &editor_.Boxes().reply);
    rows->addLayout(RulePageRow({reply, AddLink("message", "replyMessage", replyMessageId, [this] {
                                     EditReplyMessage(editor_.ActionRule(), false);
                                 })}));
    AddForwardRow();
    AddSendNewRow(newMessageLinkId, 1224);
    QCheckBox* leave =
        AddBox("&Unsubscribe from one or more other", "otherLists", &editor_.Boxes().otherLists);
    rows->addLayout(RulePageRow(
        {leave, AddLink("mailing lists", "otherListsLink", 1234, [this] { EditOtherLists(); })}));
}

void CListRulePage::BuildUnsubscribeRows()
{
    auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
    QCheckBox* reply = AddBox("&Reply with a", "reply", &editor_.Boxes().reply);
    rows->addLayout(RulePageRow({reply, AddLink("message", "replyMessage", replyMessageId, [this] {
                                     EditReplyMessage(editor_.ActionRule(), false);
                                 })}));
    AddForwardRow();
    // This page gives the link an id of its own, and Validate has to name the same one for this
    // kind.
    AddSendNewRow(newMessageLinkUnsubscribeId, 1226);
    rows->addWidget(AddBox("Add the sender to the list of &blocked email addresses", "blockSender",
                           &editor_.Boxes().blockSender));
    QCheckBox* join =
        AddBox("A&dd the sender to one or more other", "otherLists", &editor_.Boxes().otherLists);
    rows->addLayout(RulePageRow(
        {join, AddLink("mailing lists", "otherListsLink", 1394, [this] { EditOtherLists(); })}));
}

void CListRulePage::BuildReplyRows()
{
    auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
    QCheckBox* throttled =
        AddBox("Do not reply to any given address", "throttled", &editor_.Boxes().throttled);
    rows->addLayout(RulePageRow(
        {throttled, AddLink("too often", "throttleLink", 1366, [this] { EditThrottle(); })}));
    // The reply is a plain button here, with no check box and so no bool in boxes_; ReadControls
    // picks up nothing for it on this page.
    auto* reply = new QPushButton("&Reply...", rows_);
    reply->setObjectName("replyMessage");
    reply->setAutoDefault(false);
    SetControlId(replyMessageId, reply);
    connect(reply, &QPushButton::clicked, this,
            [this] { EditReplyMessage(editor_.ActionRule(), false); });
    rows->addLayout(RulePageRow({reply}));
    AddForwardRow();
    AddSendNewRow(newMessageLinkId, 1224);
}

// A heading over one part of the page. Inside the rows, it is disabled with them while the
// page's actions are off, and the label then draws its icon greyed.
QWidget* CListRulePage::SectionHeading(const char* title, const char* name, QStyle::StandardPixmap icon)
{
    auto* heading = new QWidget(rows_);
    heading->setObjectName(name);
    auto* picture = new QLabel(heading);
    picture->setObjectName("icon");
    picture->setPixmap(style()->standardIcon(icon).pixmap(16, 16));
    auto* text = new QLabel(QStringLiteral("<b>%1</b>").arg(title), heading);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 6, 0, 2);
    row->addWidget(picture);
    row->addWidget(text);
    row->addStretch();
    return heading;
}

// Around the action rows built before: the "Filter" heading with its button first, then the
// "Actions" heading, and last the "Advanced" heading with the parsing button.
void CListRulePage::AddSections(int parsingButtonId)
{
    // The insert positions depend on the order of the calls. On the Reply page the four action
    // rows start at 0 to 3. "Actions" goes in at 0, then "Filter" at 0 and its button at 1, which
    // moves "Actions" to 2 and the action rows to 3 to 6. "Advanced" and its button follow at 7
    // and 8.
    auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
    rows->insertWidget(0, SectionHeading("Actions", "actionsSection",
                                         QStyle::SP_DialogApplyButton));
    auto* filter = new QPushButton("&Mail Filter...", rows_);
    filter->setObjectName("mailFilter");
    filter->setAutoDefault(false);
    SetControlId(mailFilterId, filter);
    connect(filter, &QPushButton::clicked, this,
            [this] { RunRuleDialog(editConditions, editor_.FilterRule()); });
    auto* parsing = new QPushButton("Form/&Parsing\u2026", rows_);
    parsing->setObjectName("parsing");
    parsing->setAutoDefault(false);
    SetControlId(parsingButtonId, parsing);
    // RunRuleDialog ends with PushValues, so the state of the boxes is taken into the editor
    // before the dialog opens.
    connect(parsing, &QPushButton::clicked, this, [this] {
        ReadControls();
        RunRuleDialog(editParsing, editor_.FilterRule());
    });
    rows->insertWidget(0, SectionHeading("Filter", "filterSection",
                                         QStyle::SP_FileDialogContentsView));
    rows->insertLayout(1, RulePageRow({filter}));
    rows->addWidget(SectionHeading("Advanced", "advancedSection",
                                   QStyle::SP_FileDialogDetailedView));
    rows->addLayout(RulePageRow({parsing}));
}

void CListRulePage::AddForwardRow()
{
    QCheckBox* forward = AddBox("&Forward the original", "forward", &editor_.Boxes().forward);
    static_cast<QVBoxLayout*>(rows_->layout())
        ->addLayout(
            RulePageRow({forward,
                         AddLink("message", "forwardMessage", forwardMessageLinkId,
                                 [this] { EditForwardOptions(); }),
                         new QLabel(" to one or more email ", rows_),
                         AddLink("addresses", "forwardAddresses", forwardAddressesLinkId, [this] {
                             // The address of the forward value goes along so that accepting a
                             // list with addresses also switches forwarding on.
                             EditAddresses(editor_.ActionRule().GetForwardAddresses(),
                                           &editor_.Boxes().forward);
                         })}));
}

void CListRulePage::AddSendNewRow(int messageLinkId, int addressesLinkId)
{
    QCheckBox* sendNew = AddBox("&Send a new ", "sendNew", &editor_.Boxes().sendNew);
    static_cast<QVBoxLayout*>(rows_->layout())
        ->addLayout(RulePageRow(
            {sendNew, AddLink("message", "newMessage", messageLinkId, [this] { EditNewMessage(); }),
             new QLabel(" to one or more email ", rows_),
             AddLink("addresses", "newAddresses", addressesLinkId, [this] {
                 EditAddresses(editor_.ActionRule().GetPredefinedMessageAddresses(),
                               &editor_.Boxes().sendNew);
             })}));
}

// Boxes in disabled rows are read too and keep their state, so switching the page's actions off
// and on again loses no choice.
void CListRulePage::ReadControls()
{
    for (const auto& [box, value] : boxes_)
        *value = box->isChecked();
}

void CListRulePage::PushValues()
{
    for (const auto& [box, value] : boxes_)
        box->setChecked(*value);
}

void CListRulePage::ApplyEnableRule()
{
    if (enabler_)
        rows_->setEnabled(enabler_->isChecked());
}

// Edits the message of whichever rule is passed, on a copy, so Cancel leaves the rule untouched.
// Without a message editor in the services a click does nothing. No box is switched on here, so
// PushValues is not needed.
void CListRulePage::EditReplyMessage(DataLayer::CRuleInMem& rule, bool confirmation)
{
    const ListPageServices& services = GetListPageServices();
    if (!services.editMessage)
        return;
    // A confirmation offers the fields of the list's members, a reply the fields parsed from the
    // incoming mail. Those come from the rule being edited, so fields just accepted in the parsing
    // dialog are offered before the sheet is confirmed.
    std::shared_ptr<CDataFieldsEnumerator> fields =
        confirmation ? MakeMsgToMemberDataFields({editor_.List()})
                     : MakeReplyDataFields(
                           DataLayer::GetParseFieldNames(editor_.FilterRule().GetParseFields()));
    DataLayer::CMessageInMem copy = rule.GetReplyMessage();
    if (!services.editMessage(copy, fields, RulePageOwner(this)))
        return;
    rule.GetReplyMessage() = copy;
    editor_.MarkModified();
}

void CListRulePage::EditNewMessage()
{
    const ListPageServices& services = GetListPageServices();
    if (!services.editMessage)
        return;
    DataLayer::CMessageInMem copy = editor_.ActionRule().GetPredefinedMessage();
    if (!services.editMessage(copy, nullptr, nullptr))
        return;
    editor_.ActionRule().GetPredefinedMessage() = copy;
    // Accepting a message also switches the action on; PushValues then shows the check mark.
    editor_.Boxes().sendNew = true;
    editor_.MarkModified();
    PushValues();
}

void CListRulePage::EditForwardOptions()
{
    // The dialog gets a copy of the whole action rule, and accepting replaces the whole rule. That
    // loses nothing, because the copy was taken just before the modal dialog opened.
    DataLayer::CRuleInMem copy = editor_.ActionRule();
    CForwardOptionsDialog dialog(copy, RulePageOwner(this));
    if (dialog.exec() != QDialog::Accepted)
        return;
    editor_.ActionRule() = copy;
    editor_.Boxes().forward = true;
    editor_.MarkModified();
    PushValues();
}

// Both references point into editor_: the addresses of one action and the bool that switches this
// action on. The dialog works on a vector of strings, so the entries are copied out and, once
// accepted, written back as a complete replacement.
void CListRulePage::EditAddresses(DataLayer::CAddressesInMem& addresses, bool* box)
{
    std::vector<std::string> copy(addresses.begin(), addresses.end());
    CAddressesDialog dialog(copy, RulePageOwner(this));
    dialog.setObjectName("actionAddressesDialog");
    if (dialog.exec() != QDialog::Accepted)
        return;
    addresses.clear();
    for (const std::string& address : copy)
        addresses.push_back(address);
    // Removing every address leaves the action as it was.
    if (!addresses.empty())
        *box = true;
    editor_.MarkModified();
    PushValues();
}

void CListRulePage::EditOtherLists()
{
    DataLayer::CMailingLists& lists = EngineRegistry::Instance().GetMailingLists();
    CListSelectionDialog dialog(lists, SplitListGuids(editor_.OtherLists()), RulePageOwner(this));
    // The list being edited cannot be chosen as its own other list, and lists without members are
    // not offered.
    dialog.Exclude(editor_.List().GetIndex());
    dialog.ExcludeListsWithoutMembers();
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The guids are kept as one text with single spaces between them, the form SplitListGuids
    // takes apart above. Two guids A and B give "A B", one gives "A", and an empty selection gives
    // an empty text.
    std::string text;
    for (const std::string& guid : dialog.GetSelectedGuids())
        text += (text.empty() ? "" : " ") + guid;
    editor_.SetOtherLists(text);
    PushValues();
}

void CListRulePage::EditThrottle()
{
    // The dialog writes through the pointer, so it gets a local count. The editor's value changes
    // only after acceptance, when the count is turned back into seconds.
    std::int64_t span = editor_.Throttle().count();
    CReplyThrottleDialog dialog(&span, RulePageOwner(this));
    if (dialog.exec() != QDialog::Accepted)
        return;
    editor_.SetThrottle(std::chrono::seconds{span});
    PushValues();
}

// Common path of the filter and parsing dialogs. The rule is passed by reference from editor_ and
// edited as a copy, so a dialog that answers false leaves it unchanged even if it has altered the
// copy. The list is passed directly, without such a copy.
void CListRulePage::RunRuleDialog(const RuleDialog& dialog, DataLayer::CRuleInMem& rule)
{
    if (!dialog)
        return;
    DataLayer::CRuleInMem copy = rule;
    if (!dialog(editor_.List(), copy, RulePageOwner(this)))
        return;
    rule = copy;
    editor_.MarkModified();
    PushValues();
}

bool CListRulePage::IsValid()
{
    if (!IsBuilt())
        return true;
    // The editor judges its own values, so the boxes are read first; the answer then fits what the
    // user sees.
    ReadControls();
    return editor_.FirstRefusal() == ListRulePageEditor::Refusal::none;
}

// Reports the first refusal as the control to go to and the text to show. With nothing to refuse,
// or on a page not built yet, both arguments stay as the caller set them. It asks the same
// FirstRefusal as IsValid, so a refusal found there has a message here.
void CListRulePage::Validate(int& id, std::string& message)
{
    if (!IsBuilt())
        return;
    ReadControls();
    const RulePageKind kind = editor_.Kind();
    switch (editor_.FirstRefusal()) {
    case ListRulePageEditor::Refusal::none:
        return;
    case ListRulePageEditor::Refusal::reply:
        id = replyMessageId;
        message = kind == RulePageKind::subscribe ? kEditReplyText : kEditReplyButtonText;
        return;
    case ListRulePageEditor::Refusal::newMessage:
        // The id has to match the one the build method gave to AddSendNewRow for this kind;
        // otherwise it would name a control this page does not have.
        id = kind == RulePageKind::unsubscribe ? newMessageLinkUnsubscribeId : newMessageLinkId;
        message = kEditNewMessageText;
        return;
    case ListRulePageEditor::Refusal::confirmation:
        // The link with this id is created in BuildSubscribeRows only, so this refusal belongs to
        // the Subscribe page.
        id = confirmationLinkId;
        message = kEditConfirmationText;
        return;
    }
}

void CListRulePage::Commit()
{
    // The sheet builds every page before OK; a page never built has loaded nothing to store.
    if (!IsBuilt())
        return;
    ReadControls();
    editor_.Commit();
}
