// links: Qt6::WebEngineWidgets
// webengine_blank_bench: the limit of the browser engine's start, for window_bench to run beside
// the program. A bare Qt program, linked with Qt WebEngine as such programs are, makes one
// QWebEngineView, shows it and loads about:blank; it prints the seconds from the view's making
// until loadFinished (the engine's start, its processes and the first page) on one line,
//     view-to-loaded <seconds>
// and ends. Run it under an X server; as root only with QTWEBENGINE_DISABLE_SANDBOX=1.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QElapsedTimer clock;
    clock.start();
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&clock](bool loaded) {
        std::printf("view-to-loaded %.3f\n", double(clock.nsecsElapsed()) / 1e9);
        std::fflush(stdout);
        QCoreApplication::exit(loaded ? 0 : 1);
    });
    view.resize(640, 480);
    view.show();
    view.load(QUrl("about:blank"));
    // The engine's start never takes this long; a stuck one fails the run.
    QTimer::singleShot(120'000, [] { QCoreApplication::exit(2); });
    return application.exec();
}
