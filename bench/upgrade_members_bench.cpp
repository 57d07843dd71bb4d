// links: pursuivo_upgrade pursuivo_enginethreads
// The last upgrade step at real sizes: a data folder at schema 11 with LISTS lists of MEMBERS old
// members each (three custom fields per member) taken to schema 12, against a bare InsertMany of
// the same members into an empty members.db3, list by list. The step keeps one list's converted
// members in memory at a time, so its peak memory must stay near one list's worth.
//
// Plain main: upgrade_members_bench [LISTS [MEMBERS]] (default 20 50000). Run on a RelWithDebInfo
// build without sanitizers: build/bench/upgrade_members_bench
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "upgrade/CMember.h"
#include "upgrade/MemberStoreStep.h"
#include "upgrade/OldListMembers.h"
#include "upgrade/StepSupport.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long PeakRssKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Silent final : public Upgrade::ProgressHandler {
public:
    void Begin() override {}
    void Step() override {}
    void End() override {}
    void AddNote(const std::string& note) override { std::printf("note: %s\n", note.c_str()); }
};

void WriteOldMembers(DataLayer::CMailingList& list, int count)
{
    Upgrade::CMembers members(Upgrade::OldMemberTablePath(list), false);
    members.BeginTransaction();
    for (int i = 0; i < count; ++i) {
        Upgrade::CMember member = members.GetAt(members.Append(true));
        std::string number = std::to_string(i);
        member.SetField(1, "member" + number + "@example.org");
        member.SetField(2, "First" + number);
        member.SetField(4, "Last" + number);
        member.SetCustomField("City", i % 2 ? "Köln" : "Wien");
        member.SetCustomField("Phone", "+49 30 " + number);
        member.SetCustomField("Source", "web form");
    }
    members.CommitTransaction();
}

// The same members as records, inserted list by list into an empty store of their own.
double BareInsertMany(const std::filesystem::path& folder, DataLayer::CMailingLists& lists)
{
    MemberDaemon::SqliteMemberMapper mapper(folder / "bare-members.db3", nullptr);
    for (const char* field : {"City", "Phone", "Source"})
        mapper.AddCustomField(field);
    double seconds = 0;
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        Upgrade::CMembers table(Upgrade::OldMemberTablePath(list), false);
        OldListMembers old(list.GetGuid(), table);
        std::vector<MemberDaemon::MemberRecordPointer> records;
        old.ToMemberRecords(records);
        Clock::time_point start = Clock::now();
        mapper.InsertMany(records, {});
        seconds += SecondsSince(start);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int listCount = argc > 1 ? std::atoi(argv[1]) : 20;
    const int memberCount = argc > 2 ? std::atoi(argv[2]) : 50'000;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path folder = pattern;
    setenv("PURSUIVO_DATA_DIR", (folder / "data").c_str(), 1);

    DataLayer::CMailingLists& lists = Upgrade::UpgradeLists();
    for (int i = 0; i < listCount; ++i) {
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        WriteOldMembers(list, memberCount);
    }
    const double bare = BareInsertMany(folder, lists);

    const long peakBefore = PeakRssKilobytes();
    Silent progress;
    Clock::time_point start = Clock::now();
    Upgrade::UpgradeSchemaFrom11To12(progress);
    const double step = SecondsSince(start);
    const long growth = PeakRssKilobytes() - peakBefore;

    std::printf("%d lists x %d members\n", listCount, memberCount);
    std::printf("bare InsertMany: %.2f s\n", bare);
    std::printf("step 11:         %.2f s (%.2f x the bare insert)\n", step, step / bare);
    std::printf("peak memory growth during the step: %.1f MB\n", growth / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
