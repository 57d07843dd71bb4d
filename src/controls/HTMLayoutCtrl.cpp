/*
 * Shows HTML in a text browser that looks up resources and follows links by its own rules.
 * LoadHtml collects the access keys and then sets the text, for which the browser requests
 * resources through loadResource. A click and an Alt chord both raise anchorClicked, which leads
 * to OpenLink. The log view keeps its whole document in one string, appends to it and loads it
 * again.
 */
#include "controls/HTMLayoutCtrl.h"

#include "utility/files/PathText.h"
#include "utility/html/HtmlEscape.h"
#include "utility/log/DebugTrace.h"
#include "utility/process/OpenUrl.h"

#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>

namespace {

std::optional<QByteArray> QtResource(const QString& type, const QString& name)
{
    QFile file(":/resources/" + type + "/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Only a plain relative name inside the program's folder: no scheme, no absolute path, no "..".
std::optional<QByteArray> ProgramFolderFile(const QUrl& uri)
{
    // QUrl::path() is already decoded, so "%2E%2E/x" is refused just as "../x" is. Whole segments
    // are compared: "a..b.png" passes.
    const QString path = uri.path();
    if (!uri.scheme().isEmpty() || path.isEmpty() || path.startsWith('/') ||
        path.split('/').contains(".."))
        return std::nullopt;
    QFile file(QString::fromStdString((GetModuleFolder() / path.toStdString()).string()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The value of an attribute in the text of one start tag; empty when it has none.
QString AttributeValue(const QString& tag, const char* name)
{
    // The name must start the text or follow white space, so "href" is not found inside
    // "data-href". The three groups are the double-quoted, single-quoted and bare forms of the
    // value.
    const QRegularExpression attribute(
        QString("(?:^|\\s)%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = attribute.match(tag);
    if (!match.hasMatch())
        return {};
    // A group that took no part starts at -1. Testing the start rather than the text lets href=""
    // end here with an empty value.
    for (int group = 1; group <= 3; ++group)
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    return {};
}

// The first link of each access key; the document's own order decides between duplicates.
std::map<QChar, QUrl> AccessKeys(const QString& html)
{
    std::map<QChar, QUrl> keys;
    static const QRegularExpression linkTag("<a\\b[^>]*>",
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto links = linkTag.globalMatch(html); links.hasNext();) {
        const QString tag = links.next().captured();
        const QString key = AttributeValue(tag, "accesskey");
        const QString href = AttributeValue(tag, "href");
        // Keys are stored in lower case to match the lookup in keyPressEvent; values longer than
        // one character are ignored.
        if (key.size() == 1 && !href.isEmpty())
            keys.emplace(key[0].toLower(), QUrl(href));
    }
    return keys;
}

} // namespace

CHTMLayoutCtrl::CHTMLayoutCtrl(QWidget* parent) : QTextBrowser(parent), resources_(&QtResource)
{
    // Without this the browser would load a clicked address into itself; anchorClicked is still
    // emitted.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenLink(url); });
}

void CHTMLayoutCtrl::LoadHtml(const std::string& html)
{
    const QString text = QString::fromStdString(html);
    accessKeys_ = AccessKeys(text);
    setHtml(text);
}

void CHTMLayoutCtrl::keyPressEvent(QKeyEvent* event)
{
    // The key, not the text: an Alt chord reaches the widgets without its text (AltChordKeys.h).
    const int key = event->key();
    // Qt numbers letter keys by their upper-case character: Alt+S arrives as 0x53 and is looked up
    // as "s". Function and control keys lie above 0xFFFF and must stay out, since the cast would
    // turn F1 (0x01000030) into "0". Alt with Shift or Ctrl does not match.
    if (event->modifiers() == Qt::AltModifier && key > 0 && key <= 0xFFFF) {
        auto found = accessKeys_.find(QChar(char16_t(key)).toLower());
        if (found != accessKeys_.end()) {
            Q_EMIT anchorClicked(found->second);
            event->accept();
            return;
        }
    }
    QTextBrowser::keyPressEvent(event);
}

QVariant CHTMLayoutCtrl::loadResource(int, const QUrl& name)
{
    // The browser's resource type is ignored; the extension in the name decides instead.
    return LoadResourceData(name);
}

QVariant CHTMLayoutCtrl::LoadResourceData(const QUrl& uri) const
{
    const QString text = uri.toString().left(259);
    if (text.isEmpty())
        return {};
    // The last dot splits the name: "logo.small.bitmap" gives "logo.small" and "BITMAP", and
    // "intro" gives "intro" and "HTML".
    const int dot = text.lastIndexOf('.');
    const QString name = dot < 0 ? text : text.left(dot);
    QString type = dot < 0 ? QString("HTML") : text.mid(dot + 1).toUpper();
    if (std::optional<QByteArray> bytes = resources_(type, name)) {
        // An empty resource ends the search here, so a file of the same name in the program's
        // folder is not tried.
        if (bytes->isEmpty())
            return {};
        return type == "HTML" ? QVariant(QString::fromUtf8(*bytes)) : QVariant(*bytes);
    }
    if (std::optional<QByteArray> bytes = ProgramFolderFile(uri))
        return *bytes;
    return {};
}

bool CHTMLayoutCtrl::OpenLink(const QUrl& address)
{
    // A relative link has an empty scheme and is refused too.
    const QString scheme = address.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        DebugTrace("Link not opened: %s\n", address.toString().toUtf8().constData());
        return false;
    }
    return OpenUrl(address.toString().toStdString());
}

CLogCtrl::CLogCtrl(QWidget* parent)
    : CHTMLayoutCtrl(parent),
      style_(".normal,.info,.error,.success { font-family: Sans Serif,Arial,Helvetica; "
             "font-size: 12px; clear: both; }\n.info {}\n.error { color: red; }\n"
             ".success { color: green; font-weight:bold; }")
{
    // Needs style_, which the initializer list has already set.
    Clear();
}

void CLogCtrl::AddInfo(const std::string& html)
{
    AppendHtml("<div class=\"info\">" + html + "</div>");
}

void CLogCtrl::AddSuccess(const std::string& html)
{
    AppendHtml("<div class=\"success\">" + html + "</div>");
}

void CLogCtrl::AddError(const std::string& html)
{
    AppendHtml("<div class=\"error\">" + html + "</div>");
}

void CLogCtrl::AddInfoText(const std::string& text)
{
    AddInfo(EscapeHtml(text));
}

void CLogCtrl::AddErrorText(const std::string& text)
{
    AddError(EscapeHtml(text));
}

void CLogCtrl::AppendHtml(const std::string& html)
{
    content_ += html;
    Render();
}

void CLogCtrl::Clear()
{
    // The style sheet stays at the front of the document, so lines appended later are styled by
    // it.
    content_ = "<style>" + style_ + "</style>";
    Render();
}

// The whole log is laid out again for every line: it is meant for a few dozen lines.
void CLogCtrl::Render()
{
    LoadHtml(content_);
    // Must follow LoadHtml: the maximum depends on the new text, and setting the text loses the
    // old scroll position.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
