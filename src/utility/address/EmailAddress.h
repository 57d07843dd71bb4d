// EmailAddress: one e-mail address with its display name, read from the forms users type and
// header fields carry ("Ann <a@b.c>", "\"Doe, Ann\" <a@b.c>", "a@b.c (Ann)", "<a@b.c> Ann"), and
// written back in header form. Reading never fails loudly: what cannot be read gives empty
// parts; IsValid() judges the result. Nothing here changes the case of an address.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class EmailAddress {
public:
    EmailAddress() = default;
    // Both parts as given, neither trimmed nor parsed.
    EmailAddress(std::string_view displayName, std::string_view address)
        : address_(address), displayName_(displayName)
    {
    }
    // The text read with ParseEmailAddress, both parts trimmed; both empty when it cannot be read.
    explicit EmailAddress(std::string_view text);
    explicit EmailAddress(const char* text) : EmailAddress(std::string_view(text ? text : "")) {}
    explicit EmailAddress(const std::string& text) : EmailAddress(std::string_view(text)) {}

    // The bare address; "(none)" for an empty one when `noneIfEmpty` is set.
    std::string GetAddress(bool noneIfEmpty = false) const;
    const std::string& GetDisplayName() const { return displayName_; }
    // Everything after the first "@"; "" when there is none.
    std::string GetDomain() const;

    // Holds a merge-field placeholder (a message's field may), or passes the program's one
    // address check (AddressCheck.h).
    bool IsValid() const;

    // FormatEmailAddress of the address and display name.
    std::string Format() const;

    bool operator==(const EmailAddress& other) const = default;

private:
    std::string address_;
    std::string displayName_;
};

// The header form of an address: "<>" when both parts are blank, the trimmed address when the
// name is blank, else "Name <address>", the name in double quotes (backslashes and quotes escaped
// with a backslash) when it holds one of ( ) < > @ , ; : \ " . [ ].
std::string FormatEmailAddress(std::string_view address, std::string_view displayName);

// Reads one address from `start` with the address grammar (AddressGrammar.h): a phrase and an
// address in angle brackets, or a bare address with an optional name in quotes or parentheses
// before or after it. On success writes the position after what was read (an address list's
// separator is not consumed), the address and the display name (unquoted, trimmed); on failure
// (nothing but white space from `start`) empties the two texts. Every output may be null.
bool ParseEmailAddress(std::string_view text, std::ptrdiff_t start, std::ptrdiff_t* end,
                       std::string* address, std::string* displayName);
