// Presenter of one tracked link in its dialog: it holds a copy of the link and refuses an empty
// name or URL. The dialog shows the URL without its "http://", which it puts back on OK.
#pragma once

#include "clicktracking/Link.h"

#include <string>
#include <string_view>

namespace LinkTracker {

class CLinkEditor {
public:
    class IView {
    public:
        virtual ~IView() = default;
        virtual void SetClicks(int clicks) = 0;
        virtual void SetImpressions(int impressions) = 0;
        virtual void SetId(const std::string& id) = 0;
        virtual void SetUrl(const std::string& url) = 0;
    };

    explicit CLinkEditor(const CLink& link) : link_(link) {}

    void SetView(IView* view) { view_ = view; }
    CLink GetLink() const { return link_; }
    // Id, URL, impressions and clicks, in this order.
    void UpdateView();

    // Throw "Name of the link must not be empty" / "The URL must not be empty" (CZqkException)
    // for a text of white space only; else the text is taken as it is.
    void SetId(const std::string& id);
    void SetUrl(const std::string& url);

    // The URL as the dialog's edit shows it: a leading "http://" (any case) left out.
    static std::string UrlForEditing(std::string_view url);
    // The edit's text as a URL: "http://" in front unless it starts with "http://" or
    // "https://" (any case); a text of white space only is kept, so that SetUrl refuses it.
    static std::string UrlFromEditing(std::string_view text);
    // "$(LINK: <name>)": how a message refers to the link.
    static std::string MergeFieldOf(std::string_view name);

private:
    CLink link_;
    IView* view_ = nullptr;
};

} // namespace LinkTracker
