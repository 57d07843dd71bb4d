/*
 * Edits an HTML page by sending small scripts to the browser engine and turning their asynchronous
 * answers into plain return values. LoadPage comes first: it loads the file and switches the
 * document to design mode, which the editing commands rely on. Nearly everything else goes through
 * RunScript, which waits in a local event loop, and each caller decides what a missing answer
 * means. The page object that confines navigation also tells GetHtml whether the body may still be
 * read.
 */
#include "browserviews/HtmlEditView.h"

#include "browserviews/EscapeToDialog.h"
#include "browserviews/FontInEffect.h"
#include "browserviews/LoadedPageOnly.h"

#include <QEventLoop>
#include <QFontDatabase>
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
    // The text goes into a one-element JSON array, whose outer brackets are then cut off. The JSON
    // writer thus does the quoting and escaping: say "hi" becomes ["say \"hi\""] and then "say
    // \"hi\"".
    const QByteArray json = QJsonDocument::fromVariant(QVariantList{QString::fromStdString(text)})
                                .toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

CHtmlEditView::CHtmlEditView(QWidget* parent)
    : QWebEngineView(parent)
{
    page_ = CLoadedPageOnly::ConfineView(*this);
    PassEscapeToDialog(*this);
}

bool CHtmlEditView::LoadPage(const std::filesystem::path& page)
{
    QEventLoop loop;
    bool loaded = false;
    // Connected before the load starts, so that the finish cannot be missed. The lambda refers to
    // locals of this call, hence the disconnect once the loop ends.
    const auto connection = connect(this, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    // On a timeout the loop ends with loaded still false. The loop is the timer's context object,
    // so a timer that outlasts this call does nothing.
    QTimer::singleShot(waitMs_, &loop, &QEventLoop::quit);
    page_->LoadOnly(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    // User input is held back while waiting, so that no click or key can start another command in
    // the middle of this one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(connection);
    // Design mode is set anew for each loaded document. This second wait has its own time limit,
    // so a call can take up to twice waitMs_, 20 seconds with the value of 10000.
    return loaded && RunScript("document.designMode = 'on'; true;").has_value();
}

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
    // The page's own script world is switched off by the settings made in ConfineView; the
    // application world still runs.
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [answer](const QVariant& value) {
                              answer->value = value;
                              if (answer->loop)
                                  answer->loop->quit();
                          });
    QTimer::singleShot(waitMs_, &loop, &QEventLoop::quit);
    // If the callback has already run, its quit reached a loop that was not yet running and had no
    // effect. Entering the loop now would wait out the whole time limit.
    if (!answer->value)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop dies with this frame. A late callback finds null here and only stores its value in
    // the shared answer.
    answer->loop = nullptr;
    return answer->value;
}

// A body is read only from the page that was loaded: whatever replaced it is no part of it.
std::optional<std::string> CHtmlEditView::GetHtml()
{
    if (!page_->ShowsLoadedPage())
        return std::nullopt;
    // A document without a root element gives null, which is not a string and so is reported below
    // as nothing.
    const std::optional<QVariant> html = RunScript(
        "(document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\\n' : "
        "'') + (document.documentElement ? document.documentElement.outerHTML : null)");
    if (!html || html->typeId() != QMetaType::QString)
        return std::nullopt;
    return html->toString().toStdString();
}

bool CHtmlEditView::ExecCommand(const std::string& command, const std::string& value)
{
    // Both arguments are filled in by one arg call, so a "%2" inside the command's text is not
    // taken for a placeholder.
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
    const std::optional<QVariant> value =
        RunScript(QString("String(document.queryCommandValue(%1))").arg(Quoted(command)));
    return value ? value->toString().toStdString() : std::string();
}

std::string CHtmlEditView::FontFamilyInEffect()
{
    // A selection can start in a text node, which has no computed style, so its parent element is
    // asked instead. Without an answer the list is empty and FamilyInEffect falls back to the
    // standard family.
    const std::optional<QVariant> families = RunScript(
        "(function() { var s = getSelection();"
        " var n = s.rangeCount ? s.getRangeAt(0).startContainer : document.body;"
        " var e = n && (n.nodeType == 1 ? n : n.parentElement);"
        " e = e || document.body || document.documentElement;"
        " return e ? getComputedStyle(e).fontFamily : ''; })()");
    const QWebEngineSettings* settings = page()->settings();
    const GenericFontFamilies generics{settings->fontFamily(QWebEngineSettings::StandardFont),
                                       settings->fontFamily(QWebEngineSettings::SerifFont),
                                       settings->fontFamily(QWebEngineSettings::SansSerifFont),
                                       settings->fontFamily(QWebEngineSettings::FixedFont),
                                       settings->fontFamily(QWebEngineSettings::CursiveFont),
                                       settings->fontFamily(QWebEngineSettings::FantasyFont)};
    return FamilyInEffect(families ? families->toString() : QString(), generics,
                          [](const QString& family) { return QFontDatabase::hasFamily(family); })
        .toStdString();
}

bool CHtmlEditView::InsertHtmlAtSelection(const std::string& html)
{
    return ExecCommand("insertHTML", html);
}

bool CHtmlEditView::InsertSelectedHtml(const std::string& html)
{
    // The first and last nodes are noted before insertNode, which empties the fragment. They then
    // mark the limits of the new selection.
    const std::optional<QVariant> done = RunScript(QString(R"((function(html) {
        var s = getSelection();
        if (!s.rangeCount) return false;
        var r = s.getRangeAt(0);
        r.deleteContents();
        var part = r.createContextualFragment(html);
        var first = part.firstChild, last = part.lastChild;
        if (!first) return false;
        r.insertNode(part);
        var inserted = document.createRange();
        inserted.setStartBefore(first);
        inserted.setEndAfter(last);
        s.removeAllRanges();
        s.addRange(inserted);
        return true;
    })(%1))").arg(Quoted(html)));
    return done && done->toBool();
}

bool CHtmlEditView::IsSelectionEmpty()
{
    // A selection without text still counts as filled when it holds an image, a rule or a table.
    const std::optional<QVariant> empty = RunScript(
        "(function() { var s = getSelection(); if (!s.rangeCount) return true;"
        " var r = s.getRangeAt(0); var c = r.cloneContents();"
        " return r.collapsed || (c.textContent.length == 0 && !c.querySelector('img,hr,table'));"
        " })()");
    // No answer from the renderer counts as an empty selection.
    return !empty || empty->toBool();
}

std::string CHtmlEditView::GetSelectedLinkHref()
{
    // The common ancestor holds both ends of the selection, so one that reaches beyond the link
    // gives an empty string.
    const std::optional<QVariant> href = RunScript(
        "(function() { var s = getSelection(); if (!s.rangeCount) return '';"
        " var n = s.getRangeAt(0).commonAncestorContainer;"
        " var a = (n.nodeType == 1 ? n : n.parentElement);"
        " a = a ? a.closest('a') : null;"
        " return a && a.hasAttribute('href') ? a.getAttribute('href') : ''; })()");
    return href ? href->toString().toStdString() : std::string();
}

// A caret left at the very end of a link is put after the link, so what is typed next is not
// part of it.
bool CHtmlEditView::CollapseSelection()
{
    // The text between the caret and the link's end decides. In a link reading "link", a caret
    // after "li" leaves "nk" and stays; after the last letter nothing is left and the caret moves
    // out.
    const std::optional<QVariant> done = RunScript(R"((function() {
        var s = getSelection();
        if (!s.rangeCount) return false;
        s.collapseToEnd();
        var n = s.focusNode;
        var a = n.nodeType == 1 ? n : n.parentElement;
        a = a ? a.closest('a') : null;
        if (!a) return true;
        var rest = document.createRange();
        rest.setStart(s.focusNode, s.focusOffset);
        rest.setEndAfter(a);
        if (rest.toString().length) return true;
        var after = document.createRange();
        after.setStartAfter(a);
        after.collapse(true);
        s.removeAllRanges();
        s.addRange(after);
        return true;
    })())");
    return done && done->toBool();
}

void CHtmlEditView::RunClipboardCommand(const std::string& command)
{
    if (command == "cut")
        triggerPageAction(QWebEnginePage::Cut);
    else if (command == "copy")
        triggerPageAction(QWebEnginePage::Copy);
    else if (command == "paste")
        triggerPageAction(QWebEnginePage::Paste);
}

void CHtmlEditView::WhenSelectionChanges(std::function<void()> changed)
{
    disconnect(selectionWatch_);
    selectionWatch_ = connect(page_, &QWebEnginePage::selectionChanged, this, std::move(changed));
}
