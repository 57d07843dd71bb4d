/*
 * Walks a CSS font-family list from left to right and returns the first name that resolves, either
 * through the generic families of the settings or through the caller's installed test. The
 * standard family is the fallback.
 */
#include "browserviews/FontInEffect.h"

#include <QStringList>

namespace {

// The settings' family of a generic name, empty for a family name.
QString GenericFamily(const QString& name, const GenericFontFamilies& generics)
{
    const QString lower = name.toLower();
    if (lower == "serif")
        return generics.serif;
    if (lower == "sans-serif")
        return generics.sansSerif;
    if (lower == "monospace")
        return generics.fixed;
    if (lower == "cursive")
        return generics.cursive;
    if (lower == "fantasy")
        return generics.fantasy;
    if (lower == "-webkit-standard" || lower == "-webkit-body")
        return generics.standard;
    return {};
}

} // namespace

QString FamilyInEffect(const QString& families, const GenericFontFamilies& generics,
                       const std::function<bool(const QString&)>& installed)
{
    for (QString name : families.split(',', Qt::SkipEmptyParts)) {
        name = name.trimmed();
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
            name.back() == name.front())
            name = name.mid(1, name.size() - 2);
        if (name.isEmpty())
            continue;
        const QString generic = GenericFamily(name, generics);
        // A generic name whose setting is empty is tried as an ordinary family name. With only
        // Arial installed, "Trebuchet MS", Arial, sans-serif gives Arial, and sans-serif is never
        // reached.
        if (!generic.isEmpty())
            return generic;
        if (installed(name))
            return name;
    }
    return generics.standard;
}
