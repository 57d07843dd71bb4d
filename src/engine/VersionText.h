// The product version shown in log lines, the about box and the "X-Mailer" header of outgoing
// mail: "Pursuivo 4.5.2324 Varden".
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kProductName = "Pursuivo";
inline constexpr const char* kProductVersion = "4.5";
inline constexpr const char* kProductEdition = "Varden";
// The revision the program was built from.
inline constexpr const char* kProductRevision = "2324";

// The number at the start of the revision text (of the part after its first ":" when it has
// one), without leading zeros; "no_build_number" when there is none.
std::string BuildNumberFromRevision(std::string_view revision);
std::string GetBuildNumber();
// Product name, version and build number joined by ".", and the edition.
std::string FormatVersionText();
