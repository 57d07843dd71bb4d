// links: pursuivo_controls Qt6::Widgets
// shown_text_edit_bench: what an edit box over a stored text costs where its direction characters
// are shown by name: showing a text so (a report's cells, a box's text), and reading an edited
// box back on OK, for texts without direction characters (nearly all) and with them: a name, and
// notes of 64 KB and of a megabyte with a mark on every line, edited at both ends, and edited at
// both ends with a paragraph pasted in the middle. Run it offscreen:
//     QT_QPA_PLATFORM=offscreen build/bench/shown_text_edit_bench
// The first box shown in the program (which makes the font of names where it is used) and a box
// of notes shown are timed too, and a key typed into notes of one long line, beside the same key
// in a bare box. The same source builds against the tree before boxes held stand-ins (c677024),
// so a change is measured beside it.
#include "controls/PlainText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

const std::string kOverride = "\xE2\x80\xAE";

// Lines of about 60 bytes up to `bytes`, each with a mark when `marked`.
std::string Notes(std::size_t bytes, bool marked)
{
    std::string notes;
    for (int line = 0; notes.size() < bytes; ++line)
        notes += "Line " + std::to_string(line) + (marked ? " of " + kOverride : " of ") +
                 "the notes about this subscriber, kept.\n";
    return notes;
}

// The first name box of the program, with a mark: run first, once.
void BM_FirstNameBoxShown(benchmark::State& state)
{
    for (auto _ : state) {
        QLineEdit edit;
        ShowStoredText(edit, kOverride + "gpj.exe");
        benchmark::DoNotOptimize(edit.text());
    }
}
BENCHMARK(BM_FirstNameBoxShown)->Iterations(1)->Unit(benchmark::kMicrosecond);

// Notes of 64 KB and of a megabyte with a mark on every line put into their box.
void BM_NotesShown(benchmark::State& state)
{
    const std::string notes = Notes(std::size_t(state.range(0)), true);
    QPlainTextEdit edit;
    for (auto _ : state)
        ShowStoredText(edit, notes);
    state.SetBytesProcessed(state.iterations() * std::int64_t(notes.size()));
}
BENCHMARK(BM_NotesShown)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ShownWholeText(benchmark::State& state)
{
    const std::string text = Notes(std::size_t(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ShownWholeText(text));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_ShownWholeText)->Args({64 << 10, 0})->Args({64 << 10, 1})->Args({1 << 20, 1});

// A name box, typed at its end, read back as OK reads it.
void BM_ReadBackName(benchmark::State& state)
{
    const std::string stored = state.range(0) ? kOverride + "gpj.exe Ltd" : "Acme Corporation";
    QLineEdit edit;
    ShowStoredText(edit, stored);
    edit.setText(edit.text() + " Ltd");
    for (auto _ : state)
        benchmark::DoNotOptimize(EditedText(edit));
}
BENCHMARK(BM_ReadBackName)->Arg(0)->Arg(1);

// Notes edited at the start and at the end (and, with the third argument, a paragraph of 2 KB
// pasted in the middle), read back as OK reads them.
void BM_ReadBackNotes(benchmark::State& state)
{
    const std::string stored = Notes(std::size_t(state.range(0)), state.range(1) != 0);
    QPlainTextEdit edit;
    ShowStoredText(edit, stored);
    QString text = "Met at the fair. " + edit.toPlainText() + "Call back in May.";
    if (state.range(2))
        text.insert(text.size() / 2, QString(2048, QChar('p')));
    edit.setPlainText(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(EditedText(edit));
    state.SetBytesProcessed(state.iterations() * std::int64_t(stored.size()));
}
BENCHMARK(BM_ReadBackNotes)
    ->Args({1 << 20, 0, 0})
    ->Args({64 << 10, 1, 0})
    ->Args({1 << 20, 1, 0})
    ->Args({1 << 20, 1, 1})
    ->Unit(benchmark::kMillisecond);

// A key typed at the end of notes of one line of words (64 KB, a megabyte), in a box on the screen
// until it has drawn the key: the notes shown as a stored text, or put into a bare box.
void BM_KeyInOneLongLine(benchmark::State& state)
{
    std::string line;
    while (line.size() < std::size_t(state.range(0)))
        line += "filler words of a long note ";
    QPlainTextEdit edit;
    edit.resize(600, 400);
    if (state.range(1))
        ShowStoredText(edit, line);
    else
        edit.setPlainText(QString::fromStdString(line));
    edit.show();
    QCoreApplication::processEvents();
    edit.moveCursor(QTextCursor::End);
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(&edit, &key);
        edit.viewport()->repaint();
    }
}
BENCHMARK(BM_KeyInOneLongLine)
    ->ArgNames({"bytes", "stored"})
    ->Args({64 << 10, 0})
    ->Args({64 << 10, 1})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
