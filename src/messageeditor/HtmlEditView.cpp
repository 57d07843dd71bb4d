/*
 * Makes the web engine's asynchronous page and script calls look synchronous to the editor.
 * LoadPage loads a local file and switches it to editing; the other methods build a script and
 * pass it to RunScript, which waits in a nested event loop for the answer. Both waits end after
 * waitMs_ at the latest, so callers must expect a missing answer.
 */
#include "messageeditor/HtmlEditView.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace {

// A text as a script literal.
QString Quoted(const std::string& text)
{
    // The text is wrapped in a one-element array, whose brackets are then cut off: a"b becomes
    // ["a\"b"] and then "a\"b". The JSON escaping keeps quotes, backslashes and line breaks from
    // ending the literal.
    const QByteArray json = QJsonDocument::fromVariant(QVariantList{QString::fromStdString(text)})
                                .toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

CHtmlEditView::CHtmlEditView(QWidget* parent) : QWebEngineView(parent)
{
    QWebEngineSettings* settings = page()->settings();
    // This stops scripts of the page's own world; RunScript uses another world and still works.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

bool CHtmlEditView::LoadPage(const std::filesystem::path& page)
{
    QEventLoop loop;
    bool loaded = false;
    // Connected before load, so that the signal cannot be missed.
    const auto connection = connect(this, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(waitMs_, &loop, &QEventLoop::quit);
    load(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    // User input waits until the loop ends, so no click or key starts another command in between.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(connection);
    // Design mode belongs to the loaded document and has to be set again after each load.
    return loaded && RunScript("document.designMode = 'on'; true;").has_value();
}

// Gives nullopt when the time limit passes. A script that fails still answers, with an invalid
// QVariant.
std::optional<QVariant> CHtmlEditView::RunScript(const QString& script)
{
    // The answer may come after the time limit, when this frame is gone: the callback reaches
    // only what it shares.
    struct Answer {
        std::optional<QVariant> value;
        QEventLoop* loop = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [answer](const QVariant& value) {
                              answer->value = value;
                              if (answer->loop)
                                  answer->loop->quit();
                          });
    QTimer::singleShot(waitMs_, &loop, &QEventLoop::quit);
    // If the answer is already there, its quit came before the loop ran and would be lost, leaving
    // exec to wait for the timer.
    if (!answer->value)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop dies with this frame, so a late callback must find null here.
    answer->loop = nullptr;
    return answer->value;
}

std::optional<std::string> CHtmlEditView::GetHtml()
{
    const std::optional<QVariant> html = RunScript(
        "(document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\\n' : "
        "'') + (document.documentElement ? document.documentElement.outerHTML : null)");
    if (!html || html->typeId() != QMetaType::QString)
        return std::nullopt;
    return html->toString().toStdString();
}

bool CHtmlEditView::ExecCommand(const std::string& command, const std::string& value)
{
    // The two-argument form of arg fills both places in one pass, so a "%1" inside inserted HTML
    // stays as it is.
    const std::optional<QVariant> done = RunScript(
        QString("document.execCommand(%1, false, %2)").arg(Quoted(command), Quoted(value)));
    return done && done->toBool();
}

bool CHtmlEditView::QueryCommandState(const std::string& command)
{
    const std::optional<QVariant> state =
        RunScript(QString("document.queryCommandState(%1)").arg(Quoted(command)));
    return state && state->toBool();
}

std::string CHtmlEditView::QueryCommandValue(const std::string& command)
{
    // String() turns non-text results into text, so a boolean false comes back as "false".
    const std::optional<QVariant> value =
        RunScript(QString("String(document.queryCommandValue(%1))").arg(Quoted(command)));
    return value ? value->toString().toStdString() : std::string();
}

bool CHtmlEditView::InsertHtmlAtSelection(const std::string& html)
{
    return ExecCommand("insertHTML", html);
}
