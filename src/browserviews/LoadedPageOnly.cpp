#include "browserviews/LoadedPageOnly.h"

void CLoadedPageOnly::LoadOnly(const QUrl& file)
{
    loaded_ = file;
    load(file);
}

bool CLoadedPageOnly::ShowsLoadedPage() const
{
    return !loaded_.isEmpty() && url() == loaded_;
}

bool CLoadedPageOnly::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                              bool isMainFrame)
{
    return isMainFrame && url == loaded_ &&
           (type == NavigationTypeTyped || type == NavigationTypeReload);
}
