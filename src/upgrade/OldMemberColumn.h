// The columns of an older member record that are read and written by name.
#pragma once

namespace Upgrade {

struct OldMemberColumn {
    static constexpr int email = 1;
    static constexpr int firstName = 2;
    static constexpr int middleName = 3;
    static constexpr int lastName = 4;
    static constexpr int notes = 5;
    static constexpr int status = 6;
    static constexpr int currentFollowUpId = 7;
    static constexpr int lastReplyAt = 8;
    static constexpr int recordId = 74; // the row of the record in the custom-field store
    static constexpr int subscribedAt = 75;
    static constexpr int currentFollowUpAt = 76;
    static constexpr int currentFollowUpStatus = 77;
    static constexpr int followUpStopped = 78;
    static constexpr int lastSentFollowUpId = 79;
    static constexpr int lastSentFollowUpAt = 80;
};

} // namespace Upgrade
