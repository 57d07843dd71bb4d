// The names the built-in merge variables take, which a custom field may not take: a custom field
// of that name would be overwritten by, or overwrite, the built-in value.
#pragma once

#include <string_view>

// True when the name, without regard to letter case, is that of a built-in variable.
bool IsReservedDataFieldName(std::string_view name);
