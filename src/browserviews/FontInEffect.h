// Which installed font family a browser draws a CSS font-family list with: the first family of
// the list that is installed, where a generic name ("serif", "monospace" ...) stands for the
// family the view's settings give it, and the view's standard family when none is. The font
// box shows this family, never one the body does not use.
#pragma once

#include <QString>

#include <functional>

struct GenericFontFamilies {
    QString standard; // the default of a page that names no font
    QString serif;
    QString sansSerif;
    QString fixed;
    QString cursive;
    QString fantasy;
};

// `families` as the browser's computed style writes it: `"Trebuchet MS", Arial, sans-serif`.
QString FamilyInEffect(const QString& families, const GenericFontFamilies& generics,
                       const std::function<bool(const QString&)>& installed);
