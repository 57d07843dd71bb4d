// The pages of a list's sheet whose classes live above the list component or need the shell's
// dialogs: registered with the sheet (SetListPageMaker) before the shell starts.
#pragma once

void RegisterListPageMakers();
