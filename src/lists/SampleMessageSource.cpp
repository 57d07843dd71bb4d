/*
 * Fetches a sample message as optional text, either from the clipboard or through the download
 * dialog, with no value when there is none. A download depends on the createSampleMessageList
 * service: CanDownloadSampleMessage reports whether it is set, and DownloadSampleMessage returns
 * nothing without it.
 */
#include "lists/SampleMessageSource.h"

#include "lists/DownloadSampleMessageDlg.h"
#include "lists/ListPageServices.h"
#include "receivedaemon/IncomingMailManager.h"

#include <QClipboard>
#include <QGuiApplication>

std::optional<std::string> ClipboardSampleText()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

bool CanDownloadSampleMessage()
{
    return static_cast<bool>(GetListPageServices().createSampleMessageList);
}

std::optional<std::string> DownloadSampleMessage(std::int64_t accountId, QWidget* owner)
{
    const SampleMessageListFactory& createList = GetListPageServices().createSampleMessageList;
    if (!createList)
        return std::nullopt;
    CDownloadSampleMessageDlg dialog(accountId, GetIncomingMailManager(), createList, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::string text;
    for (const char c : dialog.GetSampleMessageText(true)) {
        // Adds a carriage return only where one is lacking: "a\nb\r\nc" becomes "a\r\nb\r\nc". The
        // empty() test keeps back() from being called when the message starts with a line break.
        if (c == '\n' && (text.empty() || text.back() != '\r'))
            text += '\r';
        text += c;
    }
    return text;
}
