// The layouts in which mail systems write delivery failure and delay notices for people, without
// (or besides) a machine-readable delivery status: each known by words of its own, tried in order
// from the most particular to the plain "could not be delivered to the following recipients".
#pragma once

#include "applydaemon/PhraseSearch.h"

#include <cstddef>
#include <string_view>

namespace ApplyDaemon {

// All phrases are lower case.
struct NoticeLayout {
    std::string_view name;
    Phrases signatures; // any one of them found marks the layout
    // The layout's own words right before a failed address ("there was an error delivering your
    // mail to <ann@example.com>"): an address there is the recipient for certain.
    Phrases recipientIntroductions = {};
    // The layout's own words of a warning: the message is still queued and will be tried again.
    Phrases delayWords = {};
    // The words are a mail system's own: they mark a report even when its sender looks like a
    // person's. The plain forms also stand in people's letters and are not enough alone.
    bool particular = true;
};

struct NoticeLayoutMatch {
    const NoticeLayout* layout = nullptr; // nullptr when no layout's words were found
    std::size_t position = 0;             // where its words stand in the text
};

// The first layout whose signature stands in the text (lower case, returned copy left out) on a
// line that is no quote.
NoticeLayoutMatch FindNoticeLayout(std::string_view lowerNotification);

} // namespace ApplyDaemon
