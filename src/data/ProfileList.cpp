/*
 * Keeps the profile list of one device folder in step with the files it names: the list file holds
 * names, ids and the stored selection, and each id has its own profile file. Reload reads the
 * list, repairs bad, repeated or unnamed entries, and takes in profile files the list does not
 * name. It rewrites the list only when something changed. Commands that take an index reload first
 * and find the same id again, so a list changed by another process never sends a command to the
 * wrong profile. New profile files are written before the list; if the list write then fails,
 * memory is rolled back and the new file removed.
 */
#include "ProfileList.h"

#include "CBasicProfiledata.h"
#include "DataLog.h"
#include "JsonFile.h"
#include "TextUtil.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace vpc::data {

namespace {

constexpr char kListMember[] = "profilelist";
constexpr char kSelectMember[] = "profileselect";
constexpr char kNameMember[] = "profilename";
constexpr char kIdMember[] = "profileUUID";
constexpr char kLinkMember[] = "profileislink";
constexpr char kLinkNameMember[] = "profilelinkmame";

// The text is decoded as UTF-8 so that the case-insensitive comparisons below work on letters
// beyond ASCII.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string TextMember(const Json::Value& object, const char* member) {
    if (!object.isObject())
        return {};
    const Json::Value& value = object[member];
    return value.isString() ? value.asString() : std::string();
}

// The name a profile file carries, or empty.
std::string NameInFile(const std::filesystem::path& file) {
    return TextMember(ReadJsonFile(file), kNameMember);
}

// "profileselect" as an index, -1 when it is not an integer.
int SelectionMember(const Json::Value& list) {
    const Json::Value& value = list[kSelectMember];
    // Any value that is not an integer, such as the string "1", gives -1, which Reload then treats
    // as out of range.
    if (!value.isInt())
        return -1;
    return value.asInt();
}

// A name that the entries do not have yet: the wanted one, or it made unique the way an
// import is.
std::string UniqueName(const std::string& wanted, const std::vector<ProfileEntry>& entries) {
    // A blank wish gives the next free "profileN"; otherwise the wish itself, with "(n)" suffixes
    // added if it is taken.
    if (IsBlank(wanted))
        return MakeNewProfileName(entries);
    return MakeImportName(wanted, entries);
}

} // namespace

bool IsProfileId(std::string_view text) {
    // 2024_03_05_14_07_09_042: digits in groups of 4, 2, 2, 2, 2, 2, 3.
    static constexpr std::string_view kShape = "dddd_dd_dd_dd_dd_dd_ddd";
    if (text.size() != kShape.size())
        return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Every position is checked: at a 'd' slot the character must be a digit, elsewhere it
        // must be '_'. "2024-03-05_…" fails at position 4.
        if (kShape[i] == 'd' ? !digit : text[i] != '_')
            return false;
    }
    return true;
}

bool SameProfileName(std::string_view a, std::string_view b) {
    // The comparison ignores case, so "Game" and "GAME" count as the same name.
    return ToQString(a).compare(ToQString(b), Qt::CaseInsensitive) == 0;
}

bool HasProfileName(const std::vector<ProfileEntry>& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(), [name](const ProfileEntry& entry) {
        return SameProfileName(entry.name, name);
    });
}

std::string MakeNewProfileName(const std::vector<ProfileEntry>& entries) {
    // Returns the smallest n whose "profile<n>" is free: with profile1 and profile3 taken it
    // returns "profile2". Since the entries are finite the loop always ends.
    for (int n = 1;; ++n) {
        std::string name = "profile" + std::to_string(n);
        if (!HasProfileName(entries, name))
            return name;
    }
}

std::string MakeCopyName(std::string_view source, const std::vector<ProfileEntry>& entries) {
    // "Game" gives "Game copy", and if that is taken, "Game copy copy".
    std::string name = std::string(source) + " copy";
    while (HasProfileName(entries, name))
        name += " copy";
    return name;
}

std::string MakeImportName(std::string_view title, const std::vector<ProfileEntry>& entries) {
    std::string name(title);
    // Suffixes pile up: if "Game" and "Game(1)" are both taken the result is "Game(1)(2)", not
    // "Game(2)".
    for (int n = 1; HasProfileName(entries, name); ++n)
        name += "(" + std::to_string(n) + ")";
    return name;
}

CProfileList::CProfileList(std::filesystem::path deviceFolder, std::filesystem::path defaultProfile,
                           int deviceKind)
    : m_folder(std::move(deviceFolder)), m_defaultProfile(std::move(defaultProfile)),
      m_deviceKind(deviceKind) {}

void CProfileList::SetFolders(std::filesystem::path deviceFolder,
                              std::filesystem::path defaultProfile) {
    m_folder = std::move(deviceFolder);
    m_defaultProfile = std::move(defaultProfile);
}

std::filesystem::path CProfileList::ListPath() const {
    return m_folder / kProfileListFileName;
}

// The id is used without a check here; writes go through WriteProfileFile, which checks it.
std::filesystem::path CProfileList::FileOf(const std::string& id) const {
    return m_folder / (id + kProfileFileExtension);
}

std::filesystem::path CProfileList::ProfilePath(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return FileOf(m_entries[static_cast<std::size_t>(index)].id);
}

int CProfileList::IndexOfId(std::string_view id) const {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const ProfileEntry& entry) { return entry.id == id; });
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
}

std::string CProfileList::FreshId(const std::vector<ProfileEntry>& taken) const {
    // Two profiles made within one millisecond take the next free millisecond.
    const auto now = std::chrono::system_clock::now();
    // An id must be free both in `taken` and on disk. If the stamp for now is in use, the next try
    // is now plus 1 ms, then plus 2 ms.
    for (int step = 0;; ++step) {
        std::string id = MakeTimeStamp(now + std::chrono::milliseconds(step));
        std::error_code ec;
        const bool listed = std::any_of(taken.begin(), taken.end(),
                                        [&](const ProfileEntry& e) { return e.id == id; });
        if (!listed && !std::filesystem::exists(FileOf(id), ec))
            return id;
    }
}

Json::Value CProfileList::NewProfileDocument(const std::string& name, const std::string& id) const {
    // The new profile starts as a copy of the default profile with its name and id replaced.
    Json::Value document = ReadJsonFile(m_defaultProfile);
    if (!document.isObject()) {
        // Without a readable default the file holds only its names; the device fills it from
        // the default profile when it loads it.
        document = Json::Value(Json::objectValue);
    }
    document[kNameMember] = name;
    document[kIdMember] = id;
    return document;
}

bool CProfileList::WriteProfileFile(const std::string& id, Json::Value document) const {
    // Ids that IsSafeFileId rejects are never turned into paths.
    if (!IsSafeFileId(id))
        return false;
    return WriteJsonFile(FileOf(id), document);
}

bool CProfileList::WriteList() {
    // Members of the list file that this class does not manage are kept, because the list is
    // rebuilt on top of the last document read or written.
    Json::Value document =
        m_listDocument.isObject() ? m_listDocument : Json::Value(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (const ProfileEntry& entry : m_entries) {
        Json::Value element(Json::objectValue);
        element[kNameMember] = entry.name;
        element[kIdMember] = entry.id;
        // The link members are always written as 0 and "" for every entry.
        element[kLinkMember] = 0;
        element[kLinkNameMember] = "";
        list.append(std::move(element));
    }
    document[kListMember] = std::move(list);
    document[kSelectMember] = m_storedSelection;
    if (!WriteJsonFile(ListPath(), document)) {
        qCWarning(lcVpcData) << "profile list not written:" << ListPath().c_str();
        return false;
    }
    // The cached document changes only after a successful write, so it always matches the file on
    // disk.
    m_listDocument = std::move(document);
    return true;
}

ListFileState CProfileList::Reload() {
    const std::filesystem::path listPath = ListPath();
    const JsonReadResult read = ReadJsonFileEx(listPath);
    // A list file counts only if it parses into an object with an array "profilelist"; anything
    // else is rebuilt from the profile files.
    const bool usable = read.ok() && read.value.isObject() && read.value[kListMember].isArray();

    std::vector<ProfileEntry> entries;
    bool repaired = false;
    int selection = 0;
    if (usable) {
        m_listDocument = read.value;
        for (const Json::Value& element : read.value[kListMember]) {
            ProfileEntry entry{TextMember(element, kNameMember), TextMember(element, kIdMember)};
            if (!element.isObject() || (entry.id.empty() && entry.name.empty())) {
                repaired = true; // a null or empty element names no profile
                continue;
            }
            // New profiles get time stamps, but a list written by hand or by an older
            // version may name its files otherwise: any name that stays a plain file
            // name in this folder is kept.
            const bool validId = IsSafeFileId(entry.id);
            const bool duplicateId =
                validId && std::any_of(entries.begin(), entries.end(),
                                       [&](const ProfileEntry& e) { return e.id == entry.id; });
            const std::string listedName = entry.name;
            // A blank listed name is taken from the profile's own file, but only for an id that is
            // valid and not repeated.
            if (validId && !duplicateId && IsBlank(entry.name))
                entry.name = NameInFile(FileOf(entry.id));
            // Blank or duplicate names, compared without case, are made unique against the entries
            // kept so far, so the first of two equal names keeps its name.
            if (IsBlank(entry.name) || HasProfileName(entries, entry.name))
                entry.name = UniqueName(entry.name, entries);
            // Any change to the name marks the list to be rewritten.
            repaired = repaired || entry.name != listedName;
            if (!validId || duplicateId) {
                // An id that is not a time stamp never becomes a path: the entry gets a new
                // profile. A second entry on the same file gets a copy of it, so that
                // deleting one never removes the other's file.
                const std::string source = duplicateId ? entry.id : std::string();
                // The fresh id is checked against the kept entries and the disk, so it cannot
                // clash with the file being copied.
                entry.id = FreshId(entries);
                Json::Value document =
                    source.empty() ? Json::Value() : ReadJsonFile(FileOf(source));
                if (document.isObject()) {
                    document[kNameMember] = entry.name;
                    document[kIdMember] = entry.id;
                } else {
                    document = NewProfileDocument(entry.name, entry.id);
                }
                qCWarning(lcVpcData)
                    << "profile list entry with a bad or repeated id gets" << entry.id.c_str();
                // If the new file cannot be written the entry is dropped instead of listing a
                // profile without a file.
                if (!WriteProfileFile(entry.id, document))
                    continue;
                repaired = true;
            }
            entries.push_back(std::move(entry));
        }
        // The stored selection is read only from a usable list; a rebuilt one starts at 0.
        selection = SelectionMember(read.value);
    } else {
        m_listDocument = Json::Value();
        // A missing list file is normal on first use and is neither logged nor kept.
        if (read.status != FileReadStatus::Missing) {
            qCWarning(lcVpcData) << "profile list unusable (" << ToString(read.status)
                                 << "), rebuilt from the profile files";
            KeepCorruptFile(listPath);
        }
    }

    // Profile files that the list does not name are taken in, oldest first: their files
    // carry their names, so nothing the user made becomes unreachable.
    std::vector<std::string> unlisted;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != kProfileFileExtension || !it->is_regular_file(ec))
            continue;
        // Only files whose stem has the time stamp shape are taken in; other files in the folder
        // are ignored.
        std::string id = file.stem().string();
        if (IsProfileId(id) && std::none_of(entries.begin(), entries.end(),
                                            [&](const ProfileEntry& e) { return e.id == id; }))
            unlisted.push_back(std::move(id));
    }
    // The stamps are zero-padded digits of fixed width, so sorting them as strings puts them in
    // time order.
    std::sort(unlisted.begin(), unlisted.end());
    for (std::string& id : unlisted) {
        std::string name = UniqueName(NameInFile(FileOf(id)), entries);
        entries.push_back({std::move(name), std::move(id)});
        repaired = true;
    }

    m_entries = std::move(entries);
    ListFileState state = usable ? ListFileState::Ok : ListFileState::Rebuilt;
    // A folder without profiles gets "profile1" made from the default. If that file cannot be
    // written the list stays empty, but the state is still Created.
    if (m_entries.empty()) {
        const ProfileEntry first{"profile1", FreshId(m_entries)};
        if (WriteProfileFile(first.id, NewProfileDocument(first.name, first.id)))
            m_entries.push_back(first);
        selection = 0;
        state = ListFileState::Created;
    }
    // A selection outside the list falls back to CurrentIndex if it is valid, otherwise to 0, and
    // the list is marked for rewriting.
    if (selection < 0 || selection >= Count()) {
        const int current = CurrentIndex();
        selection = current >= 0 ? current : 0;
        repaired = true;
    }
    m_storedSelection = selection;
    if (state == ListFileState::Ok && repaired)
        state = ListFileState::Repaired;
    // An empty list is never written, so a later Reload retries creating the first profile.
    if (state != ListFileState::Ok && !m_entries.empty())
        WriteList();
    m_lastState = state;
    return state;
}

ListFileState CProfileList::Load() {
    const ListFileState state = Reload();
    // After Reload the stored selection is within range whenever there are entries, so it can
    // index them directly.
    m_currentId = m_entries.empty() ? std::string() : m_entries[m_storedSelection].id;
    return state;
}

// The id is taken before the reload and looked up after it. If index 3 was id X and another
// process removed entry 1, this returns 2; if X itself is gone it returns -1.
int CProfileList::ReloadAndFind(int index) {
    if (index < 0 || index >= Count())
        return -1;
    const std::string id = m_entries[static_cast<std::size_t>(index)].id;
    Reload();
    return IndexOfId(id);
}

bool CProfileList::Select(int index) {
    const int found = ReloadAndFind(index);
    if (found < 0)
        return false;
    // Both the stored selection and the current profile move to the profile found.
    m_storedSelection = found;
    m_currentId = m_entries[static_cast<std::size_t>(found)].id;
    WriteList();
    return true;
}

// The profile file is already written. If the list write fails, the entry and selection are
// restored and the new file deleted, since Reload would otherwise take it in as an unlisted
// profile.
int CProfileList::AppendWritten(ProfileEntry entry, bool storeAsSelection) {
    const int previousSelection = m_storedSelection;
    const std::string id = entry.id;
    m_entries.push_back(std::move(entry));
    if (storeAsSelection)
        m_storedSelection = Count() - 1;
    if (!WriteList()) {
        m_entries.pop_back();
        m_storedSelection = previousSelection;
        std::error_code ec;
        std::filesystem::remove(FileOf(id), ec);
        return -1;
    }
    return Count() - 1;
}

int CProfileList::Add() {
    // The first check avoids a reload when the list is already full; the second is needed because
    // the reload may have found more profiles.
    if (Count() >= kMaxProfilesWhenAdding)
        return -1;
    Reload();
    if (Count() >= kMaxProfilesWhenAdding)
        return -1;
    ProfileEntry entry{MakeNewProfileName(m_entries), FreshId(m_entries)};
    if (!WriteProfileFile(entry.id, NewProfileDocument(entry.name, entry.id)))
        return -1;
    return AppendWritten(std::move(entry), true);
}

int CProfileList::Copy(int index) {
    const int source = ReloadAndFind(index);
    if (source < 0)
        return -1;
    const std::string sourceId = m_entries[static_cast<std::size_t>(source)].id;
    // A copy gets a fresh id and a copy name, and is appended without becoming the stored
    // selection.
    ProfileEntry entry{MakeCopyName(m_entries[static_cast<std::size_t>(source)].name, m_entries),
                       FreshId(m_entries)};
    Json::Value document = ReadJsonFile(FileOf(sourceId));
    if (document.isObject()) {
        document[kNameMember] = entry.name;
        document[kIdMember] = entry.id;
    } else {
        // A profile without a readable file is shown as the default profile: copy that.
        document = NewProfileDocument(entry.name, entry.id);
    }
    if (!WriteProfileFile(entry.id, document))
        return -1;
    return AppendWritten(std::move(entry), false);
}

int CProfileList::Delete(int index) {
    // The last profile is never deleted, before or after the reload.
    if (Count() <= 1)
        return -1;
    const int found = ReloadAndFind(index);
    if (found < 0 || Count() <= 1)
        return -1;
    const std::string id = m_entries[static_cast<std::size_t>(found)].id;
    const std::vector<ProfileEntry> before = m_entries;
    const int previousSelection = m_storedSelection;
    const std::string previousCurrent = m_currentId;
    // The selection moves to the entry before the deleted one, or to the new first entry: deleting
    // index 0 of [A,B,C] selects B at 0, deleting index 2 selects B at 1.
    const int next = found == 0 ? 0 : found - 1;
    m_entries.erase(m_entries.begin() + found);
    m_storedSelection = next;
    m_currentId = m_entries[static_cast<std::size_t>(next)].id;
    // If the list cannot be written, the entries, selection and current id are all restored and
    // the file is kept.
    if (!WriteList()) {
        m_entries = before;
        m_storedSelection = previousSelection;
        m_currentId = previousCurrent;
        return -1;
    }
    // a profile deleted by mistake can be restored: its file goes to the desktop's trash (or,
    // where there is none on its disk, stays beside the list under a new name)
    const QString file = QString::fromStdString(FileOf(id).string());
    if (QFile::exists(file) && !QFile::moveToTrash(file) &&
        !QFile::rename(file, file + QStringLiteral(".deleted")))
        qCWarning(lcVpcData) << "profile file not removed:" << FileOf(id).c_str();
    return next;
}

RenameResult CProfileList::Rename(int index, std::string_view name) {
    // This check runs before the reload so a bad index is refused without touching the disk.
    if (ProfilePath(index).empty())
        return RenameResult::NotDone;
    if (IsBlank(name))
        return RenameResult::Blank;
    const int found = ReloadAndFind(index);
    if (found < 0)
        return RenameResult::NotDone;
    const std::string id = m_entries[static_cast<std::size_t>(found)].id;
    // The profile's own entry is skipped, so changing only the case of its own name is allowed.
    for (int i = 0; i < Count(); ++i) {
        if (i != found && SameProfileName(m_entries[static_cast<std::size_t>(i)].name, name))
            return RenameResult::Duplicate;
    }
    ProfileEntry& entry = m_entries[static_cast<std::size_t>(found)];
    const std::string oldName = entry.name;
    entry.name = std::string(name);
    // Only the in-memory name is undone; the profile file has not been touched yet.
    if (!WriteList()) {
        entry.name = oldName;
        return RenameResult::NotDone;
    }
    // The profile file carries its name too; a damaged file is left for the device to repair.
    const std::filesystem::path file = FileOf(id);
    const JsonReadResult read = ReadJsonFileEx(file);
    Json::Value document = read.ok() ? read.value : Json::Value();
    // A missing file gets a new object holding just the names. A file that exists but does not
    // parse leaves `document` null, so it is not overwritten.
    if (read.status == FileReadStatus::Missing)
        document = Json::Value(Json::objectValue);
    if (document.isObject()) {
        document[kNameMember] = entry.name;
        document[kIdMember] = id;
        WriteJsonFile(file, document);
    }
    // The result is Renamed once the list is written, whether or not the profile file could be
    // updated.
    return RenameResult::Renamed;
}

bool CProfileList::Reset(int index) {
    const int found = ReloadAndFind(index);
    if (found < 0)
        return false;
    const std::string id = m_entries[static_cast<std::size_t>(found)].id;
    Json::Value document = ReadJsonFile(m_defaultProfile);
    // The default must have a "Device" array; otherwise nothing is written and the profile keeps
    // its contents.
    if (!document.isObject() || !document["Device"].isArray()) {
        qCWarning(lcVpcData) << "default profile unreadable, profile not reset:"
                             << m_defaultProfile.c_str();
        return false;
    }
    document[kNameMember] = m_entries[static_cast<std::size_t>(found)].name;
    document[kIdMember] = id;
    if (m_deviceKind == kHeadsetDeviceKind) {
        // The user's custom equaliser presets survive a reset.
        const Json::Value current = ReadJsonFile(FileOf(id));
        Json::Value& target = document["Device"][0];
        // The members are copied only when the current file and the default both have an object as
        // the first "Device" element.
        if (current.isObject() && current["Device"].isArray() && current["Device"][0].isObject() &&
            target.isObject()) {
            for (const char* member : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
                if (current["Device"][0].isMember(member))
                    target[member] = current["Device"][0][member];
            }
        }
    }
    return WriteProfileFile(id, document);
}

ImportResult CProfileList::Import(const std::filesystem::path& path, int* newIndex) {
    if (newIndex)
        *newIndex = -1;
    const JsonReadResult read = ReadJsonFileEx(path);
    if (!read.ok())
        return ImportResult::Unreadable;
    Json::Value document = read.value;
    // A profile: an object with its names. Its "Device" array may be missing (loading fills it
    // from the default profile), but one that is there must hold an object first.
    if (!document.isObject() || !document.isMember(kNameMember) || !document.isMember(kIdMember))
        return ImportResult::NotAProfile;
    const Json::Value& device = document["Device"];
    // A missing "Device" is allowed; one that is present must be a non-empty array whose first
    // element is an object.
    if (!device.isNull() && (!device.isArray() || device.empty() || !device[0].isObject()))
        return ImportResult::NotAProfile;
    Reload();
    // The new name comes from the source file's title, with "(n)" suffixes if it is taken; a blank
    // title gives the next "profileN".
    const std::string title = FileTitle(path);
    ProfileEntry entry{IsBlank(title) ? MakeNewProfileName(m_entries)
                                      : MakeImportName(title, m_entries),
                       FreshId(m_entries)};
    document[kNameMember] = entry.name;
    document[kIdMember] = entry.id;
    if (!WriteProfileFile(entry.id, document))
        return ImportResult::WriteFailed;
    // The imported profile is appended without changing the stored selection; `newIndex` stays -1
    // unless the list was written.
    const int index = AppendWritten(std::move(entry), false);
    if (index < 0)
        return ImportResult::WriteFailed;
    if (newIndex)
        *newIndex = index;
    return ImportResult::Imported;
}

bool CProfileList::Export(int index, const std::filesystem::path& path) const {
    const std::filesystem::path file = ProfilePath(index);
    if (file.empty() || path.empty())
        return false;
    // The profile is parsed and written out again rather than copied, so a file that does not
    // parse is not exported.
    const JsonReadResult read = ReadJsonFileEx(file);
    if (!read.ok())
        return false;
    return WriteJsonFile(path, read.value);
}

} // namespace vpc::data
