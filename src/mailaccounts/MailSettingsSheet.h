// "Mail Settings" as the shell opens it (options page, delivery options): the sheet over the
// engine's own stores, the send daemon, incoming.db3, jobs.db3 and the lists.
#pragma once

class QWidget;

// Modal; a store that cannot be reached is reported in a message box.
void ShowMailSettingsSheet(bool startOnOutgoingPage, QWidget* owner);
