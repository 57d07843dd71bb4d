// The name a merge field greets a sender or recipient by, taken from an address header value:
// the first address's display name, else the "Service" "SubstituteName" setting, else the part of
// the address before its "@"; split into first, middle and last name and, while the "Service"
// "CapitalizeNames" setting is not 0, each part capitalised. The full name joins the parts that
// are not empty, so it may differ from the display name in spacing and case.
#pragma once

#include <string>
#include <string_view>

struct PersonName {
    std::string first;
    std::string middle;
    std::string last;
    std::string full;
};

// The name of the first address of the header value ("" when it holds none).
PersonName PersonNameOfHeader(std::string_view headerValue);
// The name split into parts (capitalised as the setting says).
PersonName SplitPersonName(std::string_view name);
