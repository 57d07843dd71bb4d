// Limits of text boxes counted in characters (Unicode code points), as the windows state them and
// as the stores keep them. Qt's own maximum length counts UTF-16 units: it would stop a box at
// half its limit for characters outside the Basic Multilingual Plane and could cut one in two.
#pragma once

class QLineEdit;
class QPlainTextEdit;
class QString;

// The characters of the text; a pair of surrogates is one.
int CharacterCount(const QString& text);

// The box takes at most `limit` characters: a key or a paste that would go past it is refused,
// as a full box refuses it. A longer text already shown stays whole and can be shortened.
void LimitCharacters(QLineEdit& box, int limit);

// The box takes at most `limit` characters: of what is typed or pasted past it, only what fits
// goes in. Install it once the stored text is shown, so that text stays whole.
void LimitCharacters(QPlainTextEdit& box, int limit);
