#include "gui/mainframe/CNewItemDialog.h"

#include "controls/CommandIcons.h"
#include "controls/DialogHelp.h"
#include "gui/help/HelpService.h"
#include "gui/help/HelpTopics.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kNewItemDialogId = 332;

namespace {

constexpr int kUnknownTutorialLine = 128;
constexpr int kUnknownGroupLine = 150;

QIcon KindIcon(int iconId)
{
    switch (iconId) {
    case 372:
        return CommandIcon("mail-reply-sender");
    case 373:
        return CommandIcon("x-office-address-book");
    default:
        return CommandIcon("mail-message-new");
    }
}

// The button measures its description as one paragraph, where a line feed breaks no line, but
// draws it with the line feeds: a description of two paragraphs lost its last lines. A line
// separator breaks the line in both.
QString ButtonDescription(const std::string& description)
{
    return QString::fromStdString(description).replace(QChar('\n'), QChar::LineSeparator);
}

} // namespace

CNewItemDialog::CNewItemDialog(CNewItemEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor), kinds_(nullptr)
{
    setObjectName("newItemDialog");
    SetDialogHelp(this, kNewItemDialogId);
    setWindowTitle("New");
    auto* panel = new QWidget;
    auto* panelLayout = new QVBoxLayout(panel);
    auto* kindsBox = new QGroupBox("What would you like to create?", panel);
    kindsBox->setObjectName("newItemKinds");
    kinds_ = new QVBoxLayout(kindsBox);
    panelLayout->addWidget(kindsBox);
    auto* tutorialsBox = new QGroupBox("Getting started tutorials", panel);
    tutorialsBox->setObjectName("newItemTutorials");
    auto* tutorials = new QVBoxLayout(tutorialsBox);
    const auto list = HelpTutorials();
    for (int index = 0; index < int(list.size()); ++index) {
        auto* link = new QCommandLinkButton(list[std::size_t(index)].title, tutorialsBox);
        link->setObjectName(QString("tutorial%1").arg(index));
        link->setIcon(CommandIcon("help-contents"));
        connect(link, &QCommandLinkButton::clicked, this,
                [this, index] { OnLinkClicked(TutorialsGroup, index); });
        tutorials->addWidget(link);
    }
    panelLayout->addWidget(tutorialsBox);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(panel);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton("&Close", QDialogButtonBox::RejectRole);
    close->setObjectName("closeButton");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    // Wide enough for the longest entry and its description; the scroll area is for small screens.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_.SetView(this);
    editor_.Start();
    FitToContent(*scroll, *panel);
}

void CNewItemDialog::FitToContent(const QScrollArea& scroll, const QWidget& panel)
{
    // The scroll area asks for little of its own: the dialog takes the panel's full size, within
    // the screen, and scrolls only where the screen is too small.
    const QSize frame(2 * scroll.frameWidth() + scroll.verticalScrollBar()->sizeHint().width(),
                      2 * scroll.frameWidth());
    const QSize wanted = sizeHint() - scroll.sizeHint() + panel.sizeHint() + frame;
    const QSize room = screen() ? screen()->availableGeometry().size() * 9 / 10 : wanted;
    resize(wanted.boundedTo(room));
}

void CNewItemDialog::Show(const CNewItemEditor::Items& items, int initialSelection)
{
    for (int index = 0; index < int(items.size()); ++index) {
        const CNewItem& item = *items[std::size_t(index)];
        auto* link = new QCommandLinkButton(QString::fromStdString(item.GetName()),
                                            ButtonDescription(item.GetDescription()));
        link->setObjectName(QString("newItem%1").arg(index));
        link->setIcon(KindIcon(item.GetIconId()));
        connect(link, &QCommandLinkButton::clicked, this,
                [this, index] { OnLinkClicked(KindsGroup, index); });
        kinds_->addWidget(link);
        // The kind chosen beforehand has the keyboard as the dialog opens, and Enter creates it; it
        // is the dialog's default only once it is in the dialog.
        if (index == initialSelection) {
            link->setDefault(true);
            link->setFocus();
        }
    }
}

void CNewItemDialog::OnLinkClicked(int group, int itemData)
{
    if (group == KindsGroup) {
        accept();
        editor_.Select(itemData);
        editor_.CreateSelected();
        return;
    }
    if (group == TutorialsGroup) {
        const auto tutorials = HelpTutorials();
        if (itemData < 0 || itemData >= int(tutorials.size()))
            ThrowZqkException(InternalErrorTextAt("NewItemDialog", kUnknownTutorialLine), 0);
        OpenHelpTopic(tutorials[std::size_t(itemData)].topic);
        return;
    }
    ThrowZqkException(InternalErrorTextAt("NewItemDialog", kUnknownGroupLine), 0);
}
