#include "gui/options/OptionsHooks.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <cstdlib>

bool OpenWithDesktop(const std::filesystem::path& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

int LeadingNumber(const QString& text)
{
    return std::atoi(text.toStdString().c_str());
}
