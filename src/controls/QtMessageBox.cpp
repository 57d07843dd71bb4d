#include "controls/QtMessageBox.h"

#include "utility/process/OpenUrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <map>

namespace {

const QString kMoreInformation = QStringLiteral("More Information");
const QString kLessInformation = QStringLiteral("Less Information");

// Esc and the window's close button end the box without a button, whatever buttons it has.
// Qt's details button is labelled with the program's words once the box is shown.
class ZqkMessageDialog : public QMessageBox {
public:
    explicit ZqkMessageDialog(QWidget* parent) : QMessageBox(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (!detailsRelabelled_) {
            detailsRelabelled_ = true;
            RelabelDetailsButton();
        }
    }

private:
    void RelabelDetailsButton();

    bool detailsRelabelled_ = false;
};

QString ToQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon QtIcon(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Warning:
        return QMessageBox::Warning;
    case MessageBoxIcon::Error:
        return QMessageBox::Critical;
    case MessageBoxIcon::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::ButtonRole RoleOf(int id)
{
    switch (id) {
    case IDCANCEL:
        return QMessageBox::RejectRole;
    case IDYES:
        return QMessageBox::YesRole;
    case IDNO:
        return QMessageBox::NoRole;
    default:
        return QMessageBox::AcceptRole;
    }
}

// The details button is Qt's own and relabels itself when clicked. Qt connects to its click when
// the box is first shown, so a connection made after that runs after Qt's and has the last word.
void ZqkMessageDialog::RelabelDetailsButton()
{
    QWidget* details = findChild<QTextEdit*>();
    for (QAbstractButton* button : buttons()) {
        if (buttonRole(button) != QMessageBox::ActionRole)
            continue;
        const QFontMetrics metrics = button->fontMetrics();
        button->setMinimumWidth(std::max(metrics.horizontalAdvance(kMoreInformation),
                                         metrics.horizontalAdvance(kLessInformation)) +
                                metrics.height() * 2);
        button->setText(kMoreInformation);
        QObject::connect(button, &QAbstractButton::clicked, button, [button, details] {
            button->setText(details && details->isVisible() ? kLessInformation : kMoreInformation);
        });
    }
}

// Every text is plain, whatever it holds, so that a file's row or a server's reply quoting
// "<user@example.org>" or "<img src=...>" shows as it reads and loads nothing. Only content that
// the caller built as markup shows its links, which open through OpenUrl (web and mail addresses).
void PrepareTextLabels(QMessageBox& box, bool contentIsMarkup)
{
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const bool markup =
            contentIsMarkup && label->objectName() == QLatin1String("qt_msgbox_informativelabel");
        label->setTextFormat(markup ? Qt::RichText : Qt::PlainText);
        label->setOpenExternalLinks(false);
        if (!markup)
            continue;
        label->setTextInteractionFlags(label->textInteractionFlags() | Qt::LinksAccessibleByMouse);
        QObject::connect(label, &QLabel::linkActivated, label,
                         [](const QString& link) { OpenUrl(link.toStdString()); });
    }
}

int RunOnThisThread(MessageBoxRequest& request)
{
    const MessageBoxRequest shown = ShownMessageBoxTexts(request);
    QWidget* parent = request.parent && !request.parent->isMinimized() ? request.parent : nullptr;
    ZqkMessageDialog box(parent);
    box.setObjectName("messageBox");
    box.setWindowTitle(QStringLiteral("Pursuivo"));
    box.setText(ToQString(shown.mainInstruction));
    if (!shown.content.empty())
        box.setInformativeText(ToQString(shown.content));
    box.setIcon(QtIcon(MessageBoxIconOf(request.flags)));

    std::map<QAbstractButton*, int> ids;
    const int defaultAnswer = DefaultMessageBoxAnswer(request.flags);
    for (const MessageBoxButton& button : MessageBoxButtons(request.flags)) {
        QPushButton* added = box.addButton(QString::fromUtf8(button.text), RoleOf(button.id));
        if (button.id == defaultAnswer)
            box.setDefaultButton(added);
        ids[added] = button.id;
    }
    if (!shown.details.empty())
        box.setDetailedText(ToQString(shown.details));
    if (!request.checkBoxText.empty()) {
        auto* checkBox = new QCheckBox(ToQString(request.checkBoxText));
        checkBox->setChecked(request.checked);
        box.setCheckBox(checkBox);
    }
    PrepareTextLabels(box, request.flags & MB_CONTENTMARKUP);

    box.exec();
    if (box.checkBox())
        request.checked = box.checkBox()->isChecked();
    auto clicked = ids.find(box.clickedButton());
    return clicked == ids.end() ? IDCANCEL : clicked->second;
}

} // namespace

int RunQtMessageBox(MessageBoxRequest& request)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application))
        return DefaultMessageBoxAnswer(request.flags); // no widgets can exist yet
    if (QThread::currentThread() == application->thread())
        return RunOnThisThread(request);
    // Widgets belong to the GUI thread: a worker's box is shown there while the worker waits.
    int answer = IDCANCEL;
    QMetaObject::invokeMethod(
        application, [&] { answer = RunOnThisThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

void InstallQtMessageBox()
{
    SetMessageBoxHook(&RunQtMessageBox);
}
