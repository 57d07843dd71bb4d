// links: pursuivo_controls Qt6::Widgets
// key_route_bench: what the program's filter of Alt chords (AltChordKeys.h) costs. It sees every
// event of the application, so it is timed on the events a person causes most: keys typed into a
// box, Alt chords that no control takes, and a dialog of boxes shown and closed. Run each way in a
// process of its own, the filter installed before any benchmark as the program does at its start
// with --with-filter, and without it as before:
//     QT_QPA_PLATFORM=offscreen build/bench/key_route_bench [--with-filter]
// The iterations are fixed, so that callgrind's count of one benchmark (--benchmark_filter naming
// it, --toggle-collect='*BM_…*') is the same work each way.
#include "controls/AltChordKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void Press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, text);
        QApplication::sendEvent(&widget, &event);
    }
}

// A hundred keys pressed in a box of a shown dialog, ten words of ten, the box cleared before
// each: letters typed, or Alt chords that no control takes (without the filter they type their
// letters too).
void BM_Keys(benchmark::State& state, Qt::KeyboardModifiers modifiers)
{
    QDialog dialog;
    auto* box = new QLineEdit(&dialog);
    dialog.show();
    for (auto _ : state)
        for (int letter = 0; letter < 100; ++letter) {
            if (letter % 10 == 0)
                box->clear();
            Press(*box, Qt::Key_A + letter % 26, modifiers, QString(QChar('a' + letter % 26)));
        }
}
BENCHMARK_CAPTURE(BM_Keys, TypedKeys, Qt::NoModifier)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Keys, AltChords, Qt::AltModifier)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// A dialog of twenty boxes made, shown, laid out and closed.
void BM_DialogShownAndClosed(benchmark::State& state)
{
    for (auto _ : state) {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        for (int row = 0; row < 20; ++row)
            layout->addWidget(new QLineEdit(QString::number(row), &dialog));
        dialog.show();
        QApplication::processEvents();
        dialog.close();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DialogShownAndClosed)->Iterations(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    for (int index = 1; index < argc; ++index)
        if (std::strcmp(argv[index], "--with-filter") == 0)
            InstallAltChordFilter();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
