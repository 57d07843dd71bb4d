/*
 * Paints the splash picture in code, so no image file is needed, and shows it in a slightly
 * translucent window that the caller owns until CloseSplash empties the pointer.
 */
#include "gui/shell/SplashWindow.h"

#include "engine/VersionText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>

namespace {

QPixmap SplashPicture()
{
    QPixmap picture(420, 220);
    picture.fill(QColor(0x1f, 0x4e, 0x79));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(24);
    font.setBold(true);
    painter.setFont(font);
    // Leaving out the bottom 40 of 220 pixels centres the name at about 90 instead of 110, clear
    // of the version line.
    painter.drawText(picture.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, "Pursuivo");
    font.setPointSize(10);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(0, 0, 0, -16), Qt::AlignHCenter | Qt::AlignBottom,
                     QString::fromStdString(FormatVersionText()));
    return picture;
}

} // namespace

std::unique_ptr<QSplashScreen> ShowSplash()
{
    if (!QGuiApplication::primaryScreen())
        return nullptr;
    auto splash = std::make_unique<QSplashScreen>(SplashPicture());
    splash->setObjectName("splashWindow");
    splash->setWindowOpacity(224.0 / 255.0);
    splash->show();
    // Start-up carries on without returning to the event loop, so the splash gets its first chance
    // to paint here.
    QApplication::processEvents();
    if (!splash->isVisible())
        return nullptr;
    return splash;
}

void CloseSplash(std::unique_ptr<QSplashScreen>& splash, QWidget* successor)
{
    if (!splash)
        return;
    if (successor) {
        // Must come before the reset, which deletes the splash.
        splash->finish(successor);
        successor->activateWindow();
    }
    splash.reset();
}
