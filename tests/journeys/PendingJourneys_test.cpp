// The journeys whose windows the program does not have yet. Each stops at the first step that
// needs a missing window and says which; the steps after it are listed in its comment, so that
// the journey is written out where the window lands.
#include <gtest/gtest.h>

namespace journeys {
namespace {

// The list of the import journey with double opt-in switched on in its sheet: the import asks
// whether the new subscribers must confirm, and on Yes they stay inactive and each gets the
// list's confirmation request at the SMTP server once the sheet is confirmed.
TEST(ListAndImportJourney, DoubleOptInImportAsksTheReadersToConfirm)
{
    GTEST_SKIP() << "stops at the first step: the list sheet has no Subscribe page yet, where "
                    "double opt-in is switched on";
}

} // namespace
} // namespace journeys
