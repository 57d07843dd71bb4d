// The way back from a text shown with its direction characters named (ShownWholeText) to the
// text stored: what a box that shows a stored text so stands for once the person edited it.
#pragma once

#include <string>
#include <string_view>

// The text that `edited`, a person's edit of ShownWholeText(stored), stands for: `edited` with
// each name of a direction character of `stored` that the edit left whole and in its place turned
// back into the character. A name the person cut into goes with its character, remains and all;
// everything else is theirs as it reads, a name they typed too. An edit of a text without
// direction characters is the text itself.
std::string StoredAfterEdit(std::string_view stored, std::string edited);
