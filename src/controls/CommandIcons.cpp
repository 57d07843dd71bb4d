/*
 * Looks an icon up by name in the desktop theme, falling back on an SVG resource; a command with
 * neither gets a null icon.
 */
#include "controls/CommandIcons.h"

#include <QFile>
#include <QString>

QIcon CommandIcon(const char* name)
{
    const QString fallback = QString(":/icons/%1.svg").arg(QString::fromLatin1(name));
    return QIcon::fromTheme(QString::fromLatin1(name),
                            QFile::exists(fallback) ? QIcon(fallback) : QIcon());
}

QIcon ProgramIcon()
{
    static const char* const kProgramIconFile = ":/icons/pursuivo.svg";
    return QIcon::fromTheme("pursuivo", QIcon(kProgramIconFile));
}
