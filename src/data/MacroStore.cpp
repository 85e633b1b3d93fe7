/*
 * Keeps a device folder's macros: an ordered list file of names and Guids, plus one actions file
 * per macro named after its Guid. Every method reads the list again from disk instead of caching
 * it, so an index always refers to the file's current order. Removing a macro also renumbers the
 * macro keys in every profile file of the folder. Changed files are staged, a journal records
 * them, and Recover moves them into place. Recover runs before and after each removal, so a
 * removal cut short is either finished or dropped, and never left half applied.
 */
#include "MacroStore.h"

#include "DataLog.h"
#include "JsonAccess.h"
#include "JsonFile.h"
#include "MacroImage.h"
#include "ProfileList.h"
#include "TextUtil.h"

#include <QString>

#include <algorithm>
#include <system_error>

namespace vpc::data {

namespace {

constexpr char kInfoMember[] = "MacroInfo";
constexpr char kNameMember[] = "MacroName";
constexpr char kGuidMember[] = "Guid";
constexpr char kEventsMember[] = "Events";
constexpr char kJournalName[] = "macro.delete";
constexpr char kPendingSuffix[] = ".macro-pending";
constexpr int kMacroFileVersion = 64;

// Gives an empty string when the member is missing or is not a string.
std::string TextOf(const Json::Value& object, const char* member) {
    const Json::Value& value = json::Member(object, member);
    return value.isString() ? value.asString() : std::string();
}

// The comparison ignores case after conversion to QString, so "Macro_1" and "MACRO_1" count as the
// same name.
bool SameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

bool HasName(const std::vector<MacroInfo>& macros, const std::string& name) {
    return std::any_of(macros.begin(), macros.end(),
                       [&name](const MacroInfo& m) { return SameName(m.name, name); });
}

// Also accepts a double that holds a whole number: 3.0 passes because it equals its int64
// conversion, 3.5 fails.
bool IsIntegral(const Json::Value& value) {
    return value.isIntegral() ||
           (value.isDouble() && value.asDouble() == static_cast<double>(value.asInt64()));
}

// A key list of a profile document with the removal applied; true when it changed.
bool RemapKeyListMember(Json::Value& record, const char* member, int removedIndex) {
    // `operator[]` adds the member as null if it is missing; null is not an array, so the function
    // returns false. Each element is wrapped in a one-entry KeyEntry vector so that RemapMacroKeys
    // applies the same rule, and only "Assignment" is written back.
    Json::Value& list = record[member];
    if (!list.isArray())
        return false;
    bool changed = false;
    for (Json::Value& element : list) {
        if (!element.isObject())
            continue;
        std::vector<KeyEntry> one = {KeyEntry::Make(
            0, KeyAssignment::FromCode(json::ToUInt32(json::Member(element, "Assignment"))),
            KeyAssignment::FromCode(json::ToUInt32(json::Member(element, "DefaultAssignment"))))};
        if (RemapMacroKeys(one, removedIndex)) {
            element["Assignment"] = Json::UInt(one[0].current.assignment.ToCode());
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool RemapMacroKeysOfRecord(Json::Value& record, int removedIndex) {
    if (!record.isObject())
        return false;
    const bool first = RemapKeyListMember(record, "KeyList", removedIndex);
    const bool second = RemapKeyListMember(record, "SecondKeyList", removedIndex);
    return first || second;
}

bool RemapMacroKeys(std::vector<KeyEntry>& keys, int removedIndex) {
    bool changed = false;
    for (KeyEntry& entry : keys) {
        if (!entry.IsMacro())
            continue;
        // `code1` holds the macro's index in the list. With removedIndex 2, a key on macro 2
        // returns to its default, a key on macro 5 moves to 4, and a key on macro 1 stays as it
        // is.
        const int macro = entry.current.assignment.code1;
        if (macro == removedIndex) {
            entry.current.assignment = entry.defaults.assignment;
            changed = true;
        } else if (macro > removedIndex) {
            entry.current.assignment.code1 = static_cast<std::uint8_t>(macro - 1);
            changed = true;
        }
    }
    return changed;
}

std::optional<MacroEvents> ReadMacroEvents(const Json::Value& document) {
    if (!document.isObject())
        return std::nullopt;
    const Json::Value& events = document[kEventsMember];
    // An array of more than 4000 actions rejects the whole document; a valid but empty array gives
    // an empty result, not nothing.
    if (!events.isArray() || events.size() > kMaxMacroActions)
        return std::nullopt;
    MacroEvents result;
    result.events.reserve(events.size());
    int position = 0;
    for (const Json::Value& event : events) {
        ++position;
        // An action is kept only when Action is a string and Button and Type are whole numbers;
        // Delay may be missing, text or a whole number. Positions count from 1 over every element,
        // including skipped ones.
        const bool wellFormed =
            event.isObject() && event["Action"].isString() && IsIntegral(event["Button"]) &&
            IsIntegral(event["Type"]) &&
            (event["Delay"].isNull() || event["Delay"].isString() || IsIntegral(event["Delay"]));
        if (wellFormed)
            result.events.push_back(event);
        else
            result.skipped.push_back(position);
    }
    return result;
}

CMacroStore::CMacroStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::filesystem::path CMacroStore::JournalPath() const {
    return m_folder / kJournalName;
}

std::vector<MacroInfo> CMacroStore::List() const {
    const Json::Value document = ReadJsonFile(ListPath());
    std::vector<MacroInfo> macros;
    const Json::Value& info = json::Member(document, kInfoMember);
    if (!info.isArray())
        return macros;
    for (const Json::Value& element : info)
        macros.push_back({TextOf(element, kNameMember), TextOf(element, kGuidMember)});
    return macros;
}

std::string CMacroStore::Add() {
    const std::vector<MacroInfo> macros = List();
    if (macros.size() >= static_cast<std::size_t>(kMaxMacros))
        return {};
    std::string name;
    // `name` starts empty, so the first pass always tries "macro_1". The loop then moves on while
    // any macro has that name, compared without case.
    for (int n = 1; name.empty() || HasName(macros, name); ++n)
        name = "macro_" + std::to_string(n);
    std::string guid = MakeTimeStamp();
    // If the new time stamp equals an existing Guid, it is made again from the current time plus 1
    // ms, 2 ms and so on until no macro has it.
    for (int step = 1; std::any_of(macros.begin(), macros.end(),
                                   [&guid](const MacroInfo& m) { return m.guid == guid; });
         ++step)
        guid = MakeTimeStamp(std::chrono::system_clock::now() + std::chrono::milliseconds(step));
    Json::Value document = ReadJsonFile(ListPath());
    if (!document.isObject())
        document = Json::Value(Json::objectValue);
    if (!document[kInfoMember].isArray())
        document[kInfoMember] = Json::Value(Json::arrayValue);
    Json::Value element(Json::objectValue);
    element[kNameMember] = name;
    element[kGuidMember] = guid;
    document[kInfoMember].append(element);
    if (!WriteJsonFile(ListPath(), document))
        return {};
    return name;
}

CMacroStore::RenameResult CMacroStore::Rename(int index, const std::string& name) {
    const std::vector<MacroInfo> macros = List();
    if (index < 0 || index >= static_cast<int>(macros.size()))
        return RenameResult::NoMacro;
    if (IsBlank(name))
        return RenameResult::Blank;
    if (HasName(macros, name))
        return RenameResult::Taken; // its own name too
    // The list is read again to edit it; the index was already checked against List above.
    Json::Value document = ReadJsonFile(ListPath());
    document[kInfoMember][index][kNameMember] = name;
    return WriteJsonFile(ListPath(), document) ? RenameResult::Renamed : RenameResult::WriteFailed;
}

bool CMacroStore::Remove(int index, int expectedCount) {
    // Any earlier removal that was cut short is finished first, so the count and indexes checked
    // below are final.
    Recover();
    const JsonReadResult read = ReadJsonFileEx(ListPath());
    if (!read.ok() || !read.value.isObject() || !read.value[kInfoMember].isArray())
        return false;
    const std::vector<MacroInfo> macros = List();
    // `expectedCount` is what the caller saw. A different count means the indexes the caller used
    // may point at other macros.
    if (static_cast<int>(macros.size()) != expectedCount || index < 0 ||
        index >= static_cast<int>(macros.size()))
        return false; // the list changed under us: nothing is touched
    // Every file that changes is first written beside its target; the journal names them;
    // then each is moved over its target. A removal cut short anywhere is finished from the
    // journal, and without a journal the old state is whole.
    Json::Value journal(Json::objectValue);
    journal[kGuidMember] = macros[static_cast<std::size_t>(index)].guid;
    journal["Files"] = Json::Value(Json::arrayValue);
    // Writes the new content to "<target>.macro-pending" and records only the file name, never the
    // path, for Recover to apply. A failed write leaves the target untouched.
    const auto stage = [&](const std::filesystem::path& target, const Json::Value& document) {
        const std::filesystem::path pending = target.string() + kPendingSuffix;
        if (!WriteJsonFile(pending, document))
            return false;
        journal["Files"].append(target.filename().string());
        return true;
    };
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        // The extension test is case-sensitive, so only ".Json" files are treated as profiles.
        // Profiles without a "Device" array are skipped unchanged.
        if (file.extension() != ".Json" || !it->is_regular_file(ec))
            continue;
        Json::Value profile = ReadJsonFile(file);
        if (!profile.isObject() || !profile["Device"].isArray())
            continue;
        bool changed = false;
        for (Json::Value& record : profile["Device"])
            changed = RemapMacroKeysOfRecord(record, index) || changed;
        if (changed && !stage(file, profile))
            return false;
    }
    Json::Value list = read.value;
    Json::Value removed;
    // `removed` receives the dropped element; only its removal from the copy of the list matters.
    list[kInfoMember].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    // Writing the journal is the step that commits the removal. If it fails, the next Recover
    // deletes the staged files and the old state is kept. Once it exists, Recover completes the
    // removal.
    if (!stage(ListPath(), list) || !WriteJsonFile(JournalPath(), journal))
        return false;
    Recover();
    return true;
}

bool CMacroStore::Recover() {
    std::error_code ec;
    const bool pending = std::filesystem::exists(JournalPath(), ec);
    const Json::Value journal = pending ? ReadJsonFile(JournalPath()) : Json::Value();
    if (pending && journal.isObject()) {
        for (const Json::Value& name : journal["Files"]) {
            if (!name.isString())
                continue;
            const std::filesystem::path target = m_folder / name.asString();
            // Names that could leave the folder are refused. "../x" contains '/', and for ".." the
            // normalized path has a different file name, so neither is renamed.
            if (target.filename() != target.lexically_normal().filename() ||
                name.asString().find('/') != std::string::npos)
                continue; // only files of this folder
            const std::filesystem::path staged = target.string() + kPendingSuffix;
            if (std::filesystem::exists(staged, ec))
                std::filesystem::rename(staged, target, ec);
        }
        const std::string guid = TextOf(journal, kGuidMember);
        // The macro's actions file is deleted only for a Guid of the time stamp shape, the same
        // rule MacroFile uses.
        if (IsProfileId(guid))
            std::filesystem::remove(m_folder / (guid + ".mac"), ec);
    }
    // staged files of a removal that never got its journal: the old state stands
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Anything still ending in ".macro-pending" at this point was never applied, so it is
        // deleted.
        if (name.size() > sizeof kPendingSuffix &&
            name.compare(name.size() - (sizeof kPendingSuffix - 1), std::string::npos,
                         kPendingSuffix) == 0)
            std::filesystem::remove(it->path(), ec);
    }
    if (pending)
        std::filesystem::remove(JournalPath(), ec);
    // True whenever a journal was there, even if it could not be read.
    return pending;
}

std::filesystem::path CMacroStore::MacroFile(int index) const {
    const std::vector<MacroInfo> macros = List();
    if (index < 0 || index >= static_cast<int>(macros.size()))
        return {};
    const std::string& guid = macros[static_cast<std::size_t>(index)].guid;
    if (!IsProfileId(guid))
        return {}; // a Guid that could name another path is never used as one
    return m_folder / (guid + ".mac");
}

MacroEvents CMacroStore::Events(int index) const {
    const std::filesystem::path file = MacroFile(index);
    if (file.empty())
        return {};
    return ReadMacroEvents(ReadJsonFile(file)).value_or(MacroEvents{});
}

bool CMacroStore::SaveEvents(int index, const std::vector<Json::Value>& events) {
    const std::filesystem::path file = MacroFile(index);
    if (file.empty() || events.size() > kMaxMacroActions)
        return false;
    const MacroInfo info = List()[static_cast<std::size_t>(index)];
    Json::Value document(Json::objectValue);
    document[kEventsMember] = Json::Value(Json::arrayValue);
    for (Json::Value event : events) {
        // Every delay is stored as decimal text of MacroDelayValue's result, whatever form the
        // editor passed in. The loop works on a copy, so the caller's events are unchanged.
        event["Delay"] = std::to_string(MacroDelayValue(event["Delay"]));
        document[kEventsMember].append(event);
    }
    document[kGuidMember] = info.guid;
    document[kNameMember] = info.name;
    document["Version"] = kMacroFileVersion;
    return WriteJsonFile(file, document);
}

std::string CMacroStore::Import(const std::filesystem::path& source, std::vector<int>* skipped) {
    if (source.empty())
        return {};
    const JsonReadResult read = ReadJsonFileEx(source);
    if (!read.ok())
        return {};
    const std::optional<MacroEvents> events = ReadMacroEvents(read.value);
    // A file whose actions are all malformed is refused, but an empty "Events" list is accepted
    // and becomes a macro with no actions.
    if (!events || (events->events.empty() && !events->skipped.empty())) {
        qCWarning(lcVpcData) << "not a macro file, nothing imported:" << source.c_str();
        return {};
    }
    const std::string name = Add();
    if (name.empty())
        return {};
    // Add appends, so the new macro is the last entry of the freshly read list.
    const int index = static_cast<int>(List().size()) - 1;
    SaveEvents(index, events->events);
    if (skipped)
        *skipped = events->skipped;
    return name;
}

bool CMacroStore::Export(int index, const std::filesystem::path& destination) const {
    const std::filesystem::path file = MacroFile(index);
    if (file.empty() || destination.empty())
        return false;
    std::error_code ec;
    // Copies the file byte for byte and replaces any existing destination; the content is not
    // checked.
    std::filesystem::copy_file(file, destination, std::filesystem::copy_options::overwrite_existing,
                               ec);
    return !ec;
}

} // namespace vpc::data
