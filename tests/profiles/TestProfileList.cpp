// The profile list on real files: naming rules, the cap, delete, rename, reset, import and
// export, and lists that are damaged, out of step or hostile.
#include "ProfileTestSupport.h"

#include "JsonFile.h"
#include "TextUtil.h"

#include <QTemporaryDir>
#include <fstream>

namespace vpc::profiles::test {
namespace {

using data::CProfileList;
using data::ProfileEntry;

// Builds entries that carry only names, each with an empty id, so the naming functions can be fed
// any set of taken names without touching disk.
std::vector<ProfileEntry> Named(std::initializer_list<const char*> names) {
    std::vector<ProfileEntry> entries;
    for (const char* name : names)
        entries.push_back({name, ""});
    return entries;
}

// Writes the text exactly as given, binary and truncated, so broken or empty content reaches the
// file byte for byte; the temporary stream flushes and closes at the end of the statement.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ProfileListTest : public ::testing::Test {
protected:
    // Every list made here shares the fixture's device folder and default profile; kind 1 is the
    // value the keyboard cases in this file pass, and the headset case gives its own kind.
    CProfileList MakeList(int kind = 1) {
        return CProfileList(root.DeviceFolder(), root.DefaultProfile(), kind);
    }
    // A list with the given names in order (the first one is "profile1").
    CProfileList ListWith(int count) {
        // Load on the empty folder creates "profile1", so count profiles take count - 1 adds:
        // ListWith(1) is profile1 alone, and ListWith(3) holds profile1 to profile3.
        CProfileList list = MakeList();
        list.Load();
        for (int i = 1; i < count; ++i)
            EXPECT_GE(list.Add(), 0);
        return list;
    }
    // The device folder whose list file and profile files the assertions read back.
    std::filesystem::path Folder() const { return root.DeviceFolder(); }

    // A fresh temporary user root per test, so files one test leaves behind never reach another.
    TempUserRoot root;
};

TEST(ProfileNames, NamingRules) {
    struct Case {
        const char* rule;
        std::vector<ProfileEntry> entries;
        const char* source;
        std::string expected;
    };
    // Names are compared without case. "new" takes the lowest free number: {profile1, PROFILE2}
    // gives profile3, and {Profile3, profile1} fills the gap with profile2. "copy" appends " copy"
    // until the name is free, so "GAME COPY" blocks "Game copy". "import" appends "(n)", ending at
    // "Work(1)(2)" when Work and Work(1) are taken. The Ärger case shows that case folding also
    // covers non-ASCII letters.
    const Case cases[] = {
        {"new", {}, "", "profile1"},
        {"new", Named({"profile1", "PROFILE2"}), "", "profile3"},
        {"new", Named({"Profile3", "profile1"}), "", "profile2"},
        {"copy", Named({"Game"}), "Game", "Game copy"},
        {"copy", Named({"Game", "GAME COPY"}), "Game", "Game copy copy"},
        {"import", Named({}), "Work", "Work"},
        {"import", Named({"work"}), "Work", "Work(1)"},
        {"import", Named({"Work", "Work(1)"}), "Work", "Work(1)(2)"},
        {"import", Named({"Ärger"}), "ÄRGER", "ÄRGER(1)"},
    };
    // Each case picks its function by rule text; any rule other than "new" or "copy" is treated as
    // import.
    for (const Case& c : cases) {
        std::string name;
        if (std::string(c.rule) == "new")
            name = data::MakeNewProfileName(c.entries);
        else if (std::string(c.rule) == "copy")
            name = data::MakeCopyName(c.source, c.entries);
        else
            name = data::MakeImportName(c.source, c.entries);
        EXPECT_EQ(name, c.expected) << c.rule << " " << c.source;
    }
}

TEST(ProfileNames, OnlyTimeStampsAreIds) {
    // Only the exact underscore-separated time stamp shape with a three-digit last field is an id:
    // one digit short or long, dashes, a slash, a path or an empty string are all refused.
    const std::pair<const char*, bool> cases[] = {
        {"2024_03_05_14_07_09_042", true},   {"2024_03_05_14_07_09_04", false},
        {"2024_03_05_14_07_09_0420", false}, {"../../../etc/passwd", false},
        {"2024_03_05_14_07/9_042", false},   {"", false},
        {"2024-03-05-14-07-09-042", false},  {"profile1", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(data::IsProfileId(text), expected) << text;
    // A freshly made time stamp has to pass the same check, or new profiles would get ids the list
    // refuses.
    EXPECT_TRUE(data::IsProfileId(data::MakeTimeStamp()));
}

TEST_F(ProfileListTest, FirstStartCreatesProfile1FromTheDefaultProfile) {
    CProfileList list = MakeList();
    // On a folder with no list file, Load reports Created and writes profile1, which becomes both
    // current and stored selection 0.
    EXPECT_EQ(list.Load(), data::ListFileState::Created);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Entries()[0].name, "profile1");
    EXPECT_EQ(list.CurrentId(), list.Entries()[0].id);
    CheckListedProfiles(Folder());
    EXPECT_EQ(ReadList(Folder())["profileselect"], 0);

    // The new profile file is the default profile with only its name and id replaced.
    Json::Value expected = data::ReadJsonFile(root.DefaultProfile());
    expected["profilename"] = "profile1";
    expected["profileUUID"] = list.CurrentId();
    EXPECT_EQ(data::ReadJsonFile(list.ProfilePath(0)), expected);

    // Loading again changes nothing.
    CProfileList again = MakeList();
    // A second list reads the saved file back: it reports Ok and keeps the same id, so loading is
    // stable.
    EXPECT_EQ(again.Load(), data::ListFileState::Ok);
    EXPECT_EQ(again.Entries()[0].id, list.Entries()[0].id);
}

TEST_F(ProfileListTest, AddNamesTheNewProfileAndStoresItAsSelectionWhileTheCurrentStays) {
    CProfileList list = ListWith(2);
    // The capital letters check that the "new" rule counts PROFILE2 as taken regardless of case,
    // so the next add is named profile3.
    ASSERT_EQ(list.Rename(1, "PROFILE2"), data::RenameResult::Renamed);
    const std::string current = list.CurrentId();
    // Add returns the new index and stores it as profileselect in the file, while CurrentId stays
    // on the profile that was current before.
    const int added = list.Add();
    ASSERT_EQ(added, 2);
    EXPECT_EQ(list.Entries()[2].name, "profile3");
    EXPECT_EQ(list.CurrentId(), current);
    EXPECT_EQ(ReadList(Folder())["profileselect"], 2);
    EXPECT_EQ(CheckListedProfiles(Folder()).size(), 3u);
    EXPECT_EQ(data::ReadJsonFile(list.ProfilePath(2))["profilename"], "profile3");
}

TEST_F(ProfileListTest, AddingStopsAtFiftyButCopyAndImportDoNot) {
    // ListWith reaches the cap by adding, so the list stops at 50 profiles.
    CProfileList list = ListWith(data::kMaxProfilesWhenAdding);
    ASSERT_EQ(list.Count(), 50);
    // At the cap Add returns -1 and writes no file, which the file count of 50 confirms.
    EXPECT_EQ(list.Add(), -1);
    EXPECT_EQ(list.Count(), 50);
    EXPECT_EQ(ProfileFileIds(Folder()).size(), 50u);
    EXPECT_EQ(list.Entries()[49].name, "profile50");

    // Copy is not held to the cap: it returns index 50 and makes 51 profiles, and Add is still
    // refused afterwards.
    EXPECT_EQ(list.Copy(0), 50);
    EXPECT_EQ(list.Add(), -1);
    EXPECT_EQ(CheckListedProfiles(Folder()).size(), 51u);
}

TEST_F(ProfileListTest, CopyTakesTheSourceFileAndKeepsTheSelection) {
    CProfileList list = ListWith(1);
    Json::Value source = data::ReadJsonFile(list.ProfilePath(0));
    // Red 77 marks the source file, so the copy can be shown to take its settings from that file
    // and not from the default profile.
    source["Device"][0]["LightInfo"]["Red"] = 77;
    ASSERT_TRUE(data::WriteJsonFile(list.ProfilePath(0), source));

    ASSERT_EQ(list.Copy(0), 1);
    // The second copy of profile1 finds "profile1 copy" taken and becomes "profile1 copy copy".
    ASSERT_EQ(list.Copy(0), 2);
    EXPECT_EQ(list.Entries()[1].name, "profile1 copy");
    EXPECT_EQ(list.Entries()[2].name, "profile1 copy copy");
    const Json::Value copy = data::ReadJsonFile(list.ProfilePath(1));
    EXPECT_EQ(copy["Device"][0]["LightInfo"]["Red"], 77);
    // The copy's file holds its own new id, not the source's, while the stored selection stays 0.
    EXPECT_EQ(copy["profileUUID"], list.Entries()[1].id);
    EXPECT_EQ(ReadList(Folder())["profileselect"], 0);
    // Index -1 (nothing selected) copies nothing and returns -1.
    EXPECT_EQ(list.Copy(-1), -1) << "nothing selected: nothing copied";
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(ProfileListTest, DeleteWritesTheNextSelectionAndKeepsTheLastProfile) {
    struct Case {
        int count, deleted, next;
    };
    // {count, deleted, next}: deleting the last of three selects index 1, the new last; deleting
    // the first or the middle one selects index 0; deleting index 1 of two selects 0.
    for (const Case c : {Case{3, 0, 0}, Case{3, 2, 1}, Case{3, 1, 0}, Case{2, 1, 0}}) {
        // Each case gets its own root, so profiles from earlier cases don't add to the count.
        TempUserRoot own;
        CProfileList list(own.DeviceFolder(), own.DefaultProfile(), 1);
        list.Load();
        for (int i = 1; i < c.count; ++i)
            list.Add();
        const std::string gone = list.Entries()[c.deleted].id;
        // next is an index after the delete; when it is at or past the deleted one it was one
        // higher before, e.g. {3,0,0} stays on old index 1 and {3,2,1} on old index 1.
        const std::string stays = list.Entries()[c.next + (c.next >= c.deleted ? 1 : 0)].id;
        EXPECT_EQ(list.Delete(c.deleted), c.next);
        EXPECT_EQ(list.CurrentId(), stays);
        EXPECT_EQ(ReadList(own.DeviceFolder())["profileselect"], c.next);
        EXPECT_FALSE(ProfileFileIds(own.DeviceFolder()).contains(gone));
        EXPECT_EQ(CheckListedProfiles(own.DeviceFolder()).size(), std::size_t(c.count - 1));
    }
    CProfileList single = ListWith(1);
    // The only profile can't be deleted, and -1 is refused too; the one file stays.
    EXPECT_EQ(single.Delete(0), -1);
    EXPECT_EQ(single.Delete(-1), -1);
    EXPECT_EQ(ProfileFileIds(Folder()).size(), 1u);
}

// A deleted profile is in the desktop's trash, whole, with where it came from: the user can
// restore it.
TEST_F(ProfileListTest, ADeletedProfileGoesToTheTrash) {
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME points at a temporary folder so the trash lands there; the old value is put
    // back at the end.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    CProfileList list = ListWith(2);
    const std::string id = list.Entries()[1].id;
    const std::string content = data::ReadFileText(list.ProfilePath(1));
    const std::filesystem::path original = list.ProfilePath(1);
    EXPECT_EQ(list.Delete(1), 0);
    EXPECT_FALSE(std::filesystem::exists(original));
    const std::filesystem::path trash =
        std::filesystem::path(dataHome.path().toStdString()) / "Trash";
    // The trashed file keeps its id and ".Json" name and its content, and the trashinfo file
    // records the original path, which is what lets the desktop restore it.
    EXPECT_EQ(data::ReadFileText(trash / "files" / (id + ".Json")), content);
    const std::string info = data::ReadFileText(trash / "info" / (id + ".Json.trashinfo"));
    EXPECT_NE(info.find("Path=" + original.string()), std::string::npos) << info;
    // An unset variable is unset again rather than set to empty, so the environment ends as it
    // started.
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}

TEST_F(ProfileListTest, RenameRules) {
    struct Case {
        int index;
        const char* name;
        data::RenameResult expected;
        const char* listedAfter;
    };
    // The cases run in order on one list, so each listedAfter is the name after the earlier cases.
    // A duplicate or blank name (spaces or empty) leaves "profile2"; renaming to PROFILE2 differs
    // only in case from the profile's own name and is allowed; indexes -1 and 7 are out of range,
    // so NotDone leaves "Game".
    const Case cases[] = {
        {1, "PROFILE1", data::RenameResult::Duplicate, "profile2"},
        {1, "   ", data::RenameResult::Blank, "profile2"},
        {1, "", data::RenameResult::Blank, "profile2"},
        {1, "PROFILE2", data::RenameResult::Renamed, "PROFILE2"},
        {1, "Game", data::RenameResult::Renamed, "Game"},
        {-1, "Other", data::RenameResult::NotDone, "Game"},
        {7, "Other", data::RenameResult::NotDone, "Game"},
    };
    CProfileList list = ListWith(2);
    for (const Case& c : cases) {
        EXPECT_EQ(list.Rename(c.index, c.name), c.expected) << c.name;
        // The name is checked both in the list file and in the profile's own file, so a rename
        // updates both.
        EXPECT_EQ(ReadList(Folder())["profilelist"][1]["profilename"], c.listedAfter) << c.name;
        EXPECT_EQ(data::ReadJsonFile(list.ProfilePath(1))["profilename"], c.listedAfter);
    }
}

TEST_F(ProfileListTest, ResetGivesTheDefaultsBackKeepingNameIdAndHeadsetPresets) {
    for (const char* device : {"keyboard", "HD"}) {
        // "HD" stands for the headset kind; every other device here uses kind 1.
        const int kind = std::string(device) == "HD" ? data::kHeadsetDeviceKind : 1;
        CProfileList list(root.DeviceFolder(device), root.DefaultProfile(device), kind);
        list.Load();
        ASSERT_EQ(list.Rename(0, "Mine"), data::RenameResult::Renamed);
        Json::Value changed = data::ReadJsonFile(list.ProfilePath(0));
        changed["Device"][0]["LightInfo"]["Red"] = 1;
        // Both the light value and an EQ preset name are changed, so the test can tell which parts
        // a reset keeps.
        changed["Device"][0]["CustomEQNameInfo"][0]["Name"] = "Bass";
        ASSERT_TRUE(data::WriteJsonFile(list.ProfilePath(0), changed));

        // Reset with no profile selected is refused.
        EXPECT_FALSE(list.Reset(-1));
        ASSERT_TRUE(list.Reset(0));
        Json::Value expected = data::ReadJsonFile(root.DefaultProfile(device));
        expected["profilename"] = "Mine";
        expected["profileUUID"] = list.Entries()[0].id;
        // Only a headset keeps its custom EQ names through a reset; a keyboard loses them along
        // with every other change.
        if (kind == data::kHeadsetDeviceKind)
            expected["Device"][0]["CustomEQNameInfo"] = changed["Device"][0]["CustomEQNameInfo"];
        EXPECT_EQ(data::ReadJsonFile(list.ProfilePath(0)), expected) << device;
    }
}

TEST_F(ProfileListTest, ImportTakesOnlyProfilesAndNamesThemAfterTheFile) {
    CProfileList list = ListWith(1);
    Json::Value exported = data::ReadJsonFile(list.ProfilePath(0));
    const std::filesystem::path work = root.Root() / "Work.json";

    struct Case {
        const char* what;
        std::string text;
        data::ImportResult expected;
    };
    // Unreadable text gives Unreadable; parsed JSON that isn't a profile gives NotAProfile. That
    // covers a top level that is not an object, a Device that is empty or not an array of objects,
    // and a Device with no names beside it.
    const Case cases[] = {
        {"not JSON", "{\"Device\": [", data::ImportResult::Unreadable},
        {"an array", "[1, 2]", data::ImportResult::NotAProfile},
        {"empty Device", R"({"profilename":"a","profileUUID":"b","Device":[]})",
         data::ImportResult::NotAProfile},
        {"Device of numbers", R"({"profilename":"a","profileUUID":"b","Device":[5]})",
         data::ImportResult::NotAProfile},
        {"Device an object", R"({"profilename":"a","profileUUID":"b","Device":{"x":{}}})",
         data::ImportResult::NotAProfile},
        {"no names", R"({"Device":[{}]})", data::ImportResult::NotAProfile},
    };
    for (const Case& c : cases) {
        WriteText(work, c.text);
        // index starts at 0 so the check below proves that a failed import writes -1 into it.
        int index = 0;
        EXPECT_EQ(list.Import(work, &index), c.expected) << c.what;
        EXPECT_EQ(index, -1) << c.what;
    }
    // None of the failed imports added an entry or a file.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(ProfileFileIds(Folder()).size(), 1u);

    ASSERT_TRUE(list.Export(0, work));
    EXPECT_EQ(data::ReadJsonFile(work), exported) << "exported unchanged";
    // The same file imported three times is named after the file, not the profilename inside it,
    // with the import suffix rule: Work, Work(1), then Work(1)(2).
    for (const char* name : {"Work", "Work(1)", "Work(1)(2)"}) {
        int index = -1;
        ASSERT_EQ(list.Import(work, &index), data::ImportResult::Imported);
        EXPECT_EQ(list.Entries()[index].name, name);
        const Json::Value imported = data::ReadJsonFile(list.ProfilePath(index));
        EXPECT_EQ(imported["profilename"], name);
        // Each import gets a fresh id of its own, while the Device settings are kept as exported.
        EXPECT_EQ(imported["profileUUID"], list.Entries()[index].id);
        EXPECT_EQ(imported["Device"], exported["Device"]);
    }
    EXPECT_EQ(ReadList(Folder())["profileselect"], 0) << "import keeps the selection";
    EXPECT_FALSE(list.Export(-1, root.Root() / "none.json"));

    // names alone are a profile: its settings come from the default profile when it loads
    const std::filesystem::path bare = root.Root() / "Bare.json";
    // No Device at all is accepted, and the file name "Bare" replaces the "a" written inside.
    WriteText(bare, R"({"profilename":"a","profileUUID":"b"})");
    int index = -1;
    ASSERT_EQ(list.Import(bare, &index), data::ImportResult::Imported);
    EXPECT_EQ(list.Entries()[static_cast<std::size_t>(index)].name, "Bare");
    EXPECT_EQ(data::ReadJsonFile(list.ProfilePath(index))["profilename"], "Bare");
    CheckListedProfiles(Folder());
}

// The list file damaged in different ways after three profiles were made: every profile stays
// listed, with its own name, and the list never holds a null.
TEST_F(ProfileListTest, DamagedListKeepsEveryProfileReachable) {
    struct Case {
        const char* what;
        std::string text; // %0 %1 %2: the ids of the three profiles
        data::ListFileState state;
    };
    // Text that can't be read, or has the wrong top-level shape, gives Rebuilt from the profile
    // files. A readable list with bad entries or a bad selection gives Repaired. In "nulls and a
    // lost entry" only A stays listed, so B and C have to be taken in again from their files.
    const Case cases[] = {
        {"not JSON", "{\"profilelist\": [", data::ListFileState::Rebuilt},
        {"empty", "", data::ListFileState::Rebuilt},
        {"an array", "[]", data::ListFileState::Rebuilt},
        {"list not an array", R"({"profilelist": 5, "profileselect": 0})",
         data::ListFileState::Rebuilt},
        {"nulls and a lost entry",
         R"({"profilelist": [null, {"profilename":"A","profileUUID":"%0"}, 7],
             "profileselect": 0})",
         data::ListFileState::Repaired},
        {"selection out of range",
         R"({"profilelist": [{"profilename":"A","profileUUID":"%0"},
             {"profilename":"B","profileUUID":"%1"},{"profilename":"C","profileUUID":"%2"}],
             "profileselect": 9})",
         data::ListFileState::Repaired},
        {"selection not a number",
         R"({"profilelist": [{"profilename":"A","profileUUID":"%0"},
             {"profilename":"B","profileUUID":"%1"},{"profilename":"C","profileUUID":"%2"}],
             "profileselect": "x"})",
         data::ListFileState::Repaired},
        {"names missing and repeated",
         R"({"profilelist": [{"profileUUID":"%0"}, {"profilename":"a","profileUUID":"%1"},
             {"profilename":"A","profileUUID":"%2"}], "profileselect": 1})",
         data::ListFileState::Repaired},
    };
    for (const Case& c : cases) {
        TempUserRoot own;
        const std::filesystem::path folder = own.DeviceFolder();
        CProfileList made(folder, own.DefaultProfile(), 1);
        made.Load();
        made.Add();
        made.Add();
        // The names are stored in the profile files by Rename, so a list rebuilt from those files
        // can still show A, B and C.
        ASSERT_EQ(made.Rename(0, "A"), data::RenameResult::Renamed);
        ASSERT_EQ(made.Rename(1, "B"), data::RenameResult::Renamed);
        ASSERT_EQ(made.Rename(2, "C"), data::RenameResult::Renamed);
        const std::set<std::string> ids = ProfileFileIds(folder);
        std::string text = c.text;
        // Each marker occurs once in the case text, so replacing its first occurrence puts in the
        // real id of the matching profile.
        for (int i = 0; i < 3; ++i) {
            const std::string marker = "%" + std::to_string(i);
            if (const auto at = text.find(marker); at != std::string::npos)
                text.replace(at, marker.size(), made.Entries()[i].id);
        }
        WriteText(folder / data::kProfileListFileName, text);

        CProfileList list(folder, own.DefaultProfile(), 1);
        EXPECT_EQ(list.Load(), c.state) << c.what;
        EXPECT_EQ(CheckListedProfiles(folder), ids) << c.what;
        std::set<std::string> names;
        for (const ProfileEntry& entry : list.Entries())
            names.insert(entry.name);
        // Where names are missing or clash without regard to case, the repaired names may differ
        // from A, B and C, but the size check below still requires three distinct names.
        if (std::string(c.what) != "names missing and repeated") {
            EXPECT_EQ(names, (std::set<std::string>{"A", "B", "C"})) << c.what;
        }
        EXPECT_EQ(names.size(), 3u) << c.what;
        // Whatever selection the file held (9, "x"), the stored selection ends up as a valid index
        // that points at the current profile.
        EXPECT_EQ(list.CurrentId(), list.Entries()[list.StoredSelection()].id);
    }
}

TEST_F(ProfileListTest, ListChangedUnderneathNeverLosesOrNullsAProfile) {
    CProfileList list = ListWith(3);
    const std::string first = list.Entries()[0].id;
    // Another writer removed the list file: the next operation rebuilds it from the files
    // and adds to that.
    std::filesystem::remove(Folder() / data::kProfileListFileName);
    // With the list file gone, Add rebuilds the list from the three profile files and then adds a
    // fourth.
    ASSERT_GE(list.Add(), 0);
    EXPECT_EQ(CheckListedProfiles(Folder()).size(), 4u);

    // The file lists one profile less than the panel shows: the unlisted file is taken in
    // again, and an operation on a profile that is gone does nothing.
    Json::Value shorter = ReadList(Folder());
    Json::Value removed;
    // The list file now lacks the first profile; Copy has to find that file again, so five files
    // end up listed and the first id is still in the entries.
    shorter["profilelist"].removeIndex(0, &removed);
    ASSERT_TRUE(data::WriteJsonFile(Folder() / data::kProfileListFileName, shorter));
    ASSERT_GE(list.Copy(1), 0);
    EXPECT_EQ(CheckListedProfiles(Folder()).size(), 5u);
    EXPECT_GE(list.IndexOfId(first), 0);

    const int before = list.Count();
    // Profile 2 loses both its file and its list entry, so the panel's view is stale for that
    // index.
    std::filesystem::remove(list.ProfilePath(2));
    Json::Value without = ReadList(Folder());
    without["profilelist"].removeIndex(
        static_cast<Json::ArrayIndex>(list.IndexOfId(list.Entries()[2].id)), &removed);
    ASSERT_TRUE(data::WriteJsonFile(Folder() / data::kProfileListFileName, without));
    const std::string goneName = list.Entries()[2].name;
    // Rename on the vanished profile does nothing, and the list drops it: one entry fewer and its
    // name gone.
    EXPECT_EQ(list.Rename(2, "Renamed"), data::RenameResult::NotDone);
    EXPECT_EQ(list.Count(), before - 1);
    EXPECT_FALSE(data::HasProfileName(list.Entries(), goneName));
    CheckListedProfiles(Folder());
}

TEST_F(ProfileListTest, HostileIdsNeverBecomePaths) {
    const std::filesystem::path folder = Folder();
    const std::filesystem::path outside = root.Root() / "victim.Json";
    WriteText(outside, "{\"keep\": 1}");
    // Relative and absolute paths, empty, spaced and dot-dot ids: none of them may be joined into
    // a file path.
    const std::string hostile[] = {"../victim", "../../victim", "/tmp/victim",   "",
                                   "a b",       "..",           "x/../../victim"};
    for (const std::string& id : hostile) {
        Json::Value list;
        list["profilelist"][0]["profilename"] = "Evil";
        list["profilelist"][0]["profileUUID"] = id;
        list["profilelist"][1]["profilename"] = "Plain";
        list["profilelist"][1]["profileUUID"] = "2024_01_01_00_00_00_000";
        list["profileselect"] = 0;
        ASSERT_TRUE(data::WriteJsonFile(folder / data::kProfileListFileName, list));
        // Files from the previous round are removed so each round starts from the plain profile
        // alone.
        for (const std::string& stale : ProfileFileIds(folder))
            std::filesystem::remove(folder / (stale + ".Json"));
        WriteText(folder / "2024_01_01_00_00_00_000.Json", "{\"Device\": [{}]}");

        CProfileList profiles(folder, root.DefaultProfile(), 1);
        // The hostile entry keeps its name "Evil" but gets a new id, and the load reports
        // Repaired.
        EXPECT_EQ(profiles.Load(), data::ListFileState::Repaired) << id;
        ASSERT_EQ(profiles.Count(), 2) << id;
        EXPECT_EQ(profiles.Entries()[0].name, "Evil");
        EXPECT_NE(profiles.Entries()[0].id, id);
        CheckListedProfiles(folder);
        EXPECT_EQ(profiles.Delete(0), 0);
        // Deleting that entry must leave the file outside the folder untouched, whatever id it was
        // listed with.
        EXPECT_EQ(data::ReadFileText(outside), "{\"keep\": 1}") << id;
    }
}

// A list written by hand or by an older version may name its files otherwise than by time
// stamp: every plain file name keeps its profile and the user's file.
TEST_F(ProfileListTest, SafeIdsThatAreNoTimeStampsKeepTheirProfiles) {
    const std::filesystem::path folder = Folder();
    // None of these is a time stamp, yet each is a plain file name, so each keeps its id and its
    // own file.
    const std::string kept[] = {"PRN", "2024_03_05_14_07_09_04", "My-Profile_2",
                                "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"};
    Json::Value list;
    // Red counts up from 11 so each file carries its own marker, and each id can be shown to open
    // its own file.
    int red = 11;
    for (const std::string& id : kept) {
        Json::Value element;
        element["profilename"] = "Mine " + id;
        element["profileUUID"] = id;
        element["profileislink"] = 0;
        element["profilelinkmame"] = "";
        list["profilelist"].append(element);
        WriteText(folder / (id + ".Json"),
                  "{\"Device\": [{\"LightInfo\": {\"Red\": " + std::to_string(red++) + "}}]}");
    }
    list["profileselect"] = 2;
    ASSERT_TRUE(data::WriteJsonFile(folder / data::kProfileListFileName, list));

    CProfileList profiles(folder, root.DefaultProfile(), 1);
    // Nothing needed repair: Ok, and selection 2 makes My-Profile_2 current.
    EXPECT_EQ(profiles.Load(), data::ListFileState::Ok);
    ASSERT_EQ(profiles.Count(), 4);
    red = 11;
    for (int i = 0; i < 4; ++i) {
        const std::string& id = kept[i];
        EXPECT_EQ(profiles.Entries()[static_cast<std::size_t>(i)].id, id);
        EXPECT_EQ(profiles.ProfilePath(i), folder / (id + ".Json"));
        EXPECT_EQ(data::ReadJsonFile(profiles.ProfilePath(i))["Device"][0]["LightInfo"]["Red"],
                  red++)
            << id;
    }
    EXPECT_EQ(profiles.CurrentId(), "My-Profile_2");
    CheckListedProfiles(folder);
}

TEST_F(ProfileListTest, TwoEntriesOnOneFileGetAFileEach) {
    CProfileList made = ListWith(1);
    Json::Value list = ReadList(Folder());
    // The second entry copies the first one whole, id included, so two entries name the same file.
    list["profilelist"][1] = list["profilelist"][0];
    list["profilelist"][1]["profilename"] = "Twin";
    ASSERT_TRUE(data::WriteJsonFile(Folder() / data::kProfileListFileName, list));

    CProfileList profiles(Folder(), root.DefaultProfile(), 1);
    // Load splits them into two ids, so deleting the twin leaves the first profile's file in
    // place.
    EXPECT_EQ(profiles.Load(), data::ListFileState::Repaired);
    ASSERT_EQ(profiles.Count(), 2);
    EXPECT_NE(profiles.Entries()[0].id, profiles.Entries()[1].id);
    EXPECT_EQ(profiles.Delete(1), 0);
    EXPECT_TRUE(std::filesystem::exists(profiles.ProfilePath(0)));
    CheckListedProfiles(Folder());
}

} // namespace
} // namespace vpc::profiles::test
