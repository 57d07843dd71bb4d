// "Mail Settings" as the shell opens it (options page, delivery options): the sheet over the
// engine's own stores, the send daemon, incoming.db3, jobs.db3 and the lists.
#pragma once

#include <memory>

class CListPropertyPage;
class QWidget;

namespace DataLayer {
class CMailingList;
}

// Modal; a store that cannot be reached is reported in a message box.
void ShowMailSettingsSheet(bool startOnOutgoingPage, QWidget* owner);

// The list sheet's "Mail Settings" page over the same stores, opening this sheet from its
// buttons; the maker the program registers for the list sheet's Mail page.
std::unique_ptr<CListPropertyPage> MakeListMailPage(const DataLayer::CMailingList& list,
                                                    bool isNew);
