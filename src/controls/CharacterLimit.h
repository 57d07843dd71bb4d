// Limits of text boxes counted in characters (Unicode code points), as the windows state them and
// as the stores keep them. Qt's own maximum length counts UTF-16 units: it would stop a box at
// half its limit for characters outside the Basic Multilingual Plane and could cut one in two.
#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

// The characters of the text; a pair of surrogates is one.
int CharacterCount(const QString& text);

// What a box's text may take: `limit` characters, as `measure` counts them for the whole text
// (its own characters when empty; a box whose text goes into a larger one counts that).
// `leftOut` is what the person is told when part of what they put in did not fit; given the box's
// text after the cut, it names how many characters fit (a default says so for the box's own).
struct TextBound {
    int limit = 0;
    std::function<int(const QString& text)> measure;
    std::function<QString(const QString& kept)> leftOut;

    int Measure(const QString& text) const;
    QString LeftOut(const QString& kept) const;
};

// Of a text arriving between `before` and `after`, the longest start that keeps the whole within
// the bound, or within `taken` when that is more (a longer text the box was given stays as it is,
// but grows no longer). The cut falls between two characters as a person sees them (grapheme
// clusters): never between a letter and its accent or inside an emoji sequence.
QString FittingStart(const TextBound& bound, int taken, const QString& before,
                     const QString& arriving, const QString& after);

// The box takes at most the bound: of what is typed, pasted or dropped past it, only what fits
// goes in (FittingStart), as one step of undo, and a tip at the box says how many characters fit.
// A longer text the box is given stays whole and can be shortened.
void LimitCharacters(QLineEdit& box, int limit);
void LimitCharacters(QLineEdit& box, TextBound bound);
void LimitCharacters(QPlainTextEdit& box, int limit);
