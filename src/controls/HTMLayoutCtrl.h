// A read-only view of formatted (HTML) content. Documents may name resources of the program as
// "name.TYPE" (BITMAP, ICON, HTML or a custom type; no extension means HTML), found in the Qt
// resources under ":/resources/<TYPE>/<name>"; a resource of size 0 is not shown, and other
// relative names are files of the program's own folder. Clicked links open with the desktop's
// handler, and only http, https and mailto addresses do. A link with an "accesskey" attribute is
// also followed with Alt and that key while the view has the focus.
#pragma once

#include <QTextBrowser>

#include <functional>
#include <map>
#include <optional>

class CHTMLayoutCtrl : public QTextBrowser {
public:
    // The bytes of a program resource by type (upper case) and name; none when there is none.
    using ResourceSource =
        std::function<std::optional<QByteArray>(const QString& type, const QString& name)>;

    explicit CHTMLayoutCtrl(QWidget* parent = nullptr);

    void LoadHtml(const std::string& html);
    // Replaces the Qt resources as the place where "name.TYPE" resources are looked up.
    void SetResourceSource(ResourceSource source) { resources_ = std::move(source); }
    // What the document gets for a resource URI: the resource's bytes, the bytes of a file of the
    // program's folder, or nothing.
    QVariant LoadResourceData(const QUrl& uri) const;
    // Opens an http, https or mailto address with the desktop's handler; false for any other.
    static bool OpenLink(const QUrl& address);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ResourceSource resources_;
    std::map<QChar, QUrl> accessKeys_; // lower-case key -> link
};

// A short running log (a connection test): lines of the classes "info", "success" (bold green)
// and "error" (red), the newest scrolled into view.
class CLogCtrl : public CHTMLayoutCtrl {
public:
    explicit CLogCtrl(QWidget* parent = nullptr);

    // The line is HTML and goes in as it is; callers escape outside text (AddErrorText and so on).
    void AddInfo(const std::string& html);
    void AddSuccess(const std::string& html);
    void AddError(const std::string& html);
    // The same for plain text, such as a server's reply: shown exactly as it reads.
    void AddInfoText(const std::string& text);
    void AddErrorText(const std::string& text);
    void AppendHtml(const std::string& html);
    void Clear();

private:
    void Render();

    std::string style_;
    std::string content_;
};
