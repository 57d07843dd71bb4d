// Outside text in widgets (rows and cells of a file, file names, server replies, a helper's
// output, a message's subject or address): shown as plain text, never read as markup, so that it
// makes no link and loads no picture, and bounded, so that a megabyte of it still shows at once.
#pragma once

#include "utility/text/PrintableText.h"

#include <QString>

#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// What a label, a row or a cell shows of the text: ShownText of it within kLabelTextBound.
QString ShownLabelText(const std::string& text);

// The label shows the text as plain text, as ShownLabelText gives it.
void SetPlainText(QLabel& label, const std::string& text);

// The tooltip that shows the text as it reads. Qt takes a tooltip for markup whenever it looks
// like markup, so the text goes in escaped, within kLabelTextBound; empty for an empty text.
QString PlainToolTip(const std::string& text);

// An edit box over a stored text: it holds each direction character as its stand-in
// (MarkStandIns.h), drawn as the character's name (MarkNamesFont.h), so that none turns the box's
// text around, and keeps the stored text. What the box gives back is that stored text while the
// box shows what it was given, and after an edit exactly what the person made of it: each stand-in
// they left, moved or brought back is the character again, and a name they typed stays letters.
void ShowStoredText(QLineEdit& edit, const std::string& stored);
void ShowStoredText(QPlainTextEdit& edit, const std::string& stored);
std::string EditedText(const QLineEdit& edit);
std::string EditedText(const QPlainTextEdit& edit);
