// The pages of a list's sheet whose classes live above the list component or need the shell's
// dialogs, and the windows and work its pages reach through their service slots: registered
// before the shell starts.
#pragma once

void RegisterListPageMakers();
