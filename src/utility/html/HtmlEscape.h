// Text made safe to stand in HTML, as element content or inside a double-quoted attribute.
#pragma once

#include <string>
#include <string_view>

// "&", "<", ">" and '"' become their entities; every other byte stays as it is.
std::string EscapeHtml(std::string_view text);
