// A list's follow-ups ("N.FLU"): the ordered drip messages, each with a name, a delay in minutes
// and a message kept in the template store under "<file name>.<key>.fum". The key (a GUID text)
// is a follow-up's identity: it survives renaming, reordering and saving. The follow-up page and
// the follow-up scheduler work on CFollowUpInMem copies, loaded and saved as a whole.
#pragma once

#include "datalayer/CMessageInMem.h"
#include "datalayer/CMessageTemplate.h"
#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"
#include "memberdaemon/DataChangeSignals.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DataLayer {

class CFollowUps;

class CFollowUp : public CSSItem {
public:
    static constexpr int maxNameLength = 64;

    CFollowUp(std::shared_ptr<CSTable> table, int index, const std::string& mutexName,
              const CSSArrayBase* array, ITemplateStore* templateStore, DataChangeSignals* signals);

    static const ColumnDescriptor* GetColumnDescriptors();

    std::string GetName() const { return GetField(1); }
    // Writes a name that differs from the stored one and announces FollowUpRenamed; an equal name
    // writes and announces nothing.
    void SetName(const std::string& name);
    std::string GetKey() const { return GetField(2); }
    void SetKey(const std::string& key) { SetField(2, key); }
    // Minutes after subscribing (the first follow-up) or after the previous follow-up.
    int GetDelay() const { return GetIntField(4); }
    void SetDelay(int minutes) { SetIntField(4, minutes); }

    // "<file name>.<key>.fum": the message's URI in the template store.
    std::string GetTemplateUri() const { return GetTemplateUri(GetKey()); }
    std::string GetTemplateUri(const std::string& key) const;
    // Read-only when the table was opened read-only; the Internal error without a template store.
    CMessageTemplate OpenTemplate() const { return OpenTemplate(GetKey()); }
    // The message a follow-up of this file with that key has.
    CMessageTemplate OpenTemplate(const std::string& key) const;

    // No name, a fresh key, no delay.
    void Reset();
    // The other's name, delay and message; the key stays this follow-up's own.
    void CopyFrom(const CFollowUp& other);
    // Marks the record deleted, then deletes its message.
    void DeleteWithTemplate();

private:
    DataChangeSignals* signals_;
};

struct ConstructFollowUp {
    CFollowUp operator()(const std::shared_ptr<CSTable>& table, int index,
                         const std::string& mutexName, const CSSArrayBase* array,
                         ITemplateStore* templateStore) const;
};

class CFollowUps : public CSSArray<CFollowUp, ConstructFollowUp> {
public:
    using Progress = std::function<void()>;

    // `signals` may be null (renames are then announced to nobody).
    CFollowUps(const std::filesystem::path& path, bool readOnly, ITemplateStore* templateStore,
               DataChangeSignals* signals);

    DataChangeSignals* GetSignals() const { return signals_; }

    // The first live follow-up whose template URI is `uri`; -1 when none.
    int FindByTemplateFile(const std::string& uri) const;
    // Whether a follow-up of the table at that path can have the template URI: its URIs all
    // begin with the table file's name. Touches no file.
    static bool MayOwnTemplate(const std::filesystem::path& followUpsFile, const std::string& uri);
    // Deletes every live follow-up with its message, calls `progress` once per record (deleted
    // ones too), then empties the file.
    void DeleteAll(const Progress& progress);
    // Replaces these follow-ups by copies of the other list's, with new keys.
    void CopyFrom(const CFollowUps& other);

private:
    DataChangeSignals* signals_;
};

class CFollowUpInMem {
public:
    // No name, a fresh key, no delay, an empty message.
    CFollowUpInMem();

    std::string name;
    std::string key;
    int delay = 0; // minutes
    CMessageInMem message;

    void LoadFrom(const CFollowUp& record);
    // The message (under this follow-up's key, written only when edited if it was loaded from
    // there), then the key, the name and the delay.
    void SaveTo(CFollowUp& record);
    // "no delay", "2 weeks", "1 day", "90 minutes" ...
    std::string FormatDelay() const;
};

// The live follow-ups in file order.
void LoadFollowUpsInMem(std::vector<CFollowUpInMem>& followUps, CFollowUps records);
// The file then holds exactly the vector's follow-ups, in order, with their keys; a follow-up
// that kept its key keeps its message, a removed one's message is deleted.
void SaveFollowUpsInMem(std::vector<CFollowUpInMem>& followUps, CFollowUps records);

} // namespace DataLayer
