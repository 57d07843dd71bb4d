// What comes into an edit box as a person types, pastes, drops or composes it is taken in the form
// the box holds its text: each direction character as its stand-in where the box shows them by
// name (MarkStandIns.h), and of a bounded box's arrival the start that fits (CharacterLimit.h),
// after which a tip at the box says how many characters fit. Either stays the one step of undo
// the arrival was: Ctrl+Z gives back the text from before it. A text the box is given, and undo
// and redo, which go back to texts the box held, are taken as they are.
//
// A text box shapes an arrival as it takes it. A line edit, through its validator (so such a box
// has no other), gives the arrival back and takes it in again right after: at the next turn of
// the event loop, or at once when the next key, click or drop reaches the box, so that nothing
// comes between.
#pragma once

struct TextBound;
class QLineEdit;
class QPlainTextEdit;
class QString;
class QWidget;

void NameArrivingMarks(QLineEdit& box);
void NameArrivingMarks(QPlainTextEdit& box);
void BoundArrivals(QLineEdit& box, TextBound bound);
void BoundArrivals(QPlainTextEdit& box, TextBound bound);

// Shapes at once what the box took in and has not shaped yet, as the next key would, for a program
// that puts text in and reads the box back before the event loop turns.
void ShapeArrivals(QLineEdit& box);

// Shows the message in a tip at the box, where a refusal of its window shows.
void TellAtBox(QWidget& box, const QString& message);
