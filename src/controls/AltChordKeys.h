// Alt with a key (and Shift, or not) is a command. Qt offers the chord to the shortcuts first,
// the captions' and buttons' Alt letters among them, and when none takes it hands it to the focus
// widget as a key press carrying its letter: a box typed the letter over the field an Alt jump
// had selected, a list jumped to the row the letter begins. The filter takes the letter out of
// every such key press, so the key still reaches the widgets as a key (Alt+Down opens a drop-down
// list, a view's access keys answer) but never as text. A menu keeps the letter, which chooses
// its item. AltGr is no Alt here: X reports it apart (Qt::GroupSwitchModifier), and the
// characters it gives are typed as any other.
#pragma once

// Installs the filter on the application. Installed once; further calls do nothing.
void InstallAltChordFilter();
