/*
 * Converts schema-0 data to schema 1 in place. UpgradeSchemaFrom0To1 runs the two account steps,
 * moves message files into templates, drops unused generic columns and adjusts the rules. It
 * stores the new number last, so an exception on the way leaves the old number and a rerun starts
 * the whole step over. Each part may therefore meet data that an interrupted run has already
 * converted. The field and rule passes skip deleted lists; BlankOldListPasswords, which the step
 * does not call, visits those too.
 */
#include "upgrade/Schema0Step.h"

#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/NamedRules.h"
#include "datalayer/BuiltInRuleSets.h"
#include "engine/EngineRegistry.h"
#include "engine/TemplateRepository.h"
#include "mime/Message.h"
#include "upgrade/CMember.h"
#include "upgrade/IncomingAccountsStep.h"
#include "upgrade/OutgoingAccountsStep.h"
#include "upgrade/StepSupport.h"
#include "utility/log/DebugTrace.h"
#include "utility/text/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace Upgrade {

namespace {

void MoveMessageFile(const std::filesystem::path& file)
{
    // The whole file name, extension included, names the template, so 12.hdr and 12.rte become two
    // separate templates.
    const std::string uri = file.filename().string();
    CMessage message;
    if (!message.LoadFromFile(file))
        message = CMessage();
    std::unique_ptr<DataLayer::ITemplate> stored =
        EngineRegistry::Instance().GetTemplateRepository().OpenTemplate(uri);
    stored->SetMessage(message);
    stored->Save();
    DebugTrace("Upgrade - uri = %s\n", uri.c_str());
    // Removed only after Save: if storing throws, the file is still in place and the caller logs
    // it as kept.
    std::filesystem::remove(file);
}

void DropEmptyGenericFieldsOf(DataLayer::CMailingList& list, ProgressHandler& progress)
{
    CMembers members(OldMemberTablePath(list), false);
    CCustomFieldMapper& fields = *members.GetCustomFieldMapper();
    std::vector<std::string> names = fields.GetFieldNames();
    // Starts with every generic column and loses each one found filled in a live member; the rest
    // are dropped. With Field1, Field2 and City, and one member whose Field2 is filled, only
    // Field1 goes. A table without live members loses all its generic columns.
    std::vector<std::string> candidates;
    std::copy_if(names.begin(), names.end(), std::back_inserter(candidates), IsGenericFieldName);
    for (int i = 0; i < members.GetCount() && !candidates.empty(); ++i) {
        CMember member = members.GetAt(i);
        if (member.IsDeleted())
            continue;
        // Walks names rather than candidates, because erasing from the vector being walked would
        // invalidate the loop's iterators. Erasing a name that is no candidate changes nothing.
        for (const std::string& name : names) {
            if (!member.GetCustomField(name).empty())
                std::erase(candidates, name);
            progress.Step();
        }
    }
    for (const std::string& name : candidates)
        fields.DropField(name);
}

void UpgradeRulesOf(DataLayer::CMailingList& list)
{
    // Comes before the lookup by name, which could otherwise miss a built-in rule that the list
    // does not have yet.
    DataLayer::EnsureBuiltInRules(list);
    DataLayer::CRules rules = list.GetRules();
    if (!list.IsAutoresponder()) {
        int index = ApplyDaemon::FindRuleByName(rules, ApplyDaemon::kLeadAlreadyAddedRule);
        if (index >= 0)
            rules.GetAt(index).SetStopProcessing(1);
    }
    std::lock_guard lock(rules.GetMutex());
    for (int j = 0; j < rules.GetCount(); ++j) {
        DataLayer::CRule rule = rules.GetAt(j);
        if (!rule.IsDeleted())
            rule.SetRemoveFromServer(0);
    }
}

} // namespace

void BlankOldListPasswords()
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        std::lock_guard lock(list.GetMutex());
        DataLayer::CSTable& table = *list.GetTable();
        // Selects the record that the writes below change, so the move and both writes stay under
        // one hold of the list's lock.
        table.GoTo(list.GetIndex());
        for (int column :
             {DataLayer::ListColumn::pop3Password, DataLayer::ListColumn::smtpPassword}) {
            // The buffer spans the full column width, so no tail of a long password outlasts the
            // write.
            int width = table.GetColumns().at(static_cast<std::size_t>(column)).width;
            std::vector<char> zeros(static_cast<std::size_t>(width), '\0');
            table.Write(column, width, zeros.data());
        }
    }
}

bool IsOldMessageFileName(const std::string& fileName)
{
    // Only the text after the last dot counts: a.b.HDR matches through hdr, while a name with no
    // dot, or ending in one, does not.
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = ToLowerAscii(fileName.substr(dot + 1));
    for (const char* old : {"fum", "rte", "wfr", "ftr", "hdr", "mts"})
        if (extension == old)
            return true;
    return false;
}

bool IsGenericFieldName(const std::string& name)
{
    // The size test is needed because all_of is true for an empty range: it refuses a bare Field.
    // Field12 passes; Field1a and field1 do not.
    const std::string prefix = "Field";
    return name.size() > prefix.size() && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

void UpgradeMessageFiles(ProgressHandler& progress)
{
    const std::filesystem::path folder = EngineRegistry::Instance().GetDataFolder();
    // Listed first and moved afterwards, since removing files during a directory walk leaves it
    // unspecified what the iterator still returns. Each entry yields one progress step in total:
    // of 10 entries with 3 old files, 7 step here and 3 in the second loop.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_directory() && IsOldMessageFileName(entry.path().filename().string()))
            files.push_back(entry.path());
        else
            progress.Step();
    }
    for (const std::filesystem::path& file : files) {
        // Caught per file, so one failure neither stops the remaining files nor ends the step.
        try {
            MoveMessageFile(file);
        } catch (const std::exception& error) {
            DebugTrace("Upgrade - \"%s\" kept: %s\n", file.c_str(), error.what());
        } catch (...) {
            DebugTrace("Upgrade - \"%s\" kept\n", file.c_str());
        }
        progress.Step();
    }
}

void DropEmptyGenericFields(ProgressHandler& progress)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (!list.IsDeleted())
            DropEmptyGenericFieldsOf(list, progress);
    }
}

void UpgradeSchema0Rules(ProgressHandler& progress)
{
    ForEachList(progress, UpgradeRulesOf);
}

void UpgradeSchemaFrom0To1(ProgressHandler& progress)
{
    UpgradeReceiveDaemonFrom0To1(progress);
    UpgradeSendDaemonFrom0To1(progress);
    UpgradeMessageFiles(progress);
    DropEmptyGenericFields(progress);
    UpgradeSchema0Rules(progress);
    StoreSchema(1);
}

} // namespace Upgrade
