/*
 * Reads and writes the recoil patterns of each gun, each kept as an "Events" array of JSON actions
 * in its own file, and packs all guns into one byte image for the mouse. Every bullet takes a
 * fixed run of elements: a click, a release, a horizontal pull, a vertical pull with the bullet's
 * delay, and two zero moves. LoadBullet reads the two pulls back, and SaveBullet rewrites a
 * bullet's whole run. Replace, reset and import check a source before the gun's file is written,
 * and BuildImage encodes every gun's actions through the macro image code.
 */
#include "ShootStore.h"

#include "JsonFile.h"
#include "MacroImage.h"

#include <algorithm>
#include <charconv>

namespace vpc::data::shoot {

namespace {

// Delay written after the click that starts each bullet; kPullDelay goes after the horizontal
// pull.
constexpr int kClickDelay = 10;
constexpr int kPullDelay = 5;

// Reads a number from any JSON kind and keeps it in int range. For example, 3000000000 stored as
// unsigned gives 2147483647. Text is read from its leading digits ("12px" gives 12). Text with no
// leading number, and null or other kinds, give 0.
int IntOf(const Json::Value& value) {
    if (value.isInt())
        return value.asInt();
    if (value.isUInt())
        return static_cast<int>(std::min<unsigned>(value.asUInt(), 0x7FFFFFFF));
    if (value.isDouble())
        return static_cast<int>(std::clamp(value.asDouble(), -2147483648.0, 2147483647.0));
    if (value.isString()) {
        const std::string text = value.asString();
        int number = 0;
        std::from_chars(text.data(), text.data() + text.size(), number);
        return number;
    }
    return 0;
}

// Case is ignored, so "Down" and "DOWN" count as down. Anything that is not a string counts as up.
bool IsDown(const Json::Value& action) {
    if (!action.isString())
        return false;
    std::string text = action.asString();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text == "down";
}

// One action object with the four members that LoadBullet, IsDown and IntOf read back.
Json::Value Action(bool down, int button, int type, int delay) {
    Json::Value action(Json::objectValue);
    action["Action"] = down ? "down" : "up";
    action["Button"] = button;
    action["Type"] = type;
    action["Delay"] = delay;
    return action;
}

// Element k (0-5) of a bullet as SaveBullet writes it.
Json::Value BulletElement(int k, const Bullet& value) {
    // The pull direction is stored as the action: in elements 2 and 3, "down" means left or up.
    // The size of the pull goes in "Button".
    switch (k) {
    case 0:
        return Action(true, 0x01, 1, kClickDelay);
    case 1:
        return Action(false, 0x01, 1, 0);
    case 2:
        return Action(value.left, value.x, 4, kPullDelay);
    case 3:
        return Action(value.up, value.y, 5, value.delay);
    case 4:
        return Action(value.left, 0, 4, 0);
    default:
        return Action(value.up, 0, 5, 0);
    }
}

} // namespace

// The user folder holds the gun files that are edited. The default folder holds the files used to
// rebuild them.
CShootStore::CShootStore(std::filesystem::path userFolder, std::filesystem::path defaultFolder)
    : m_user(std::move(userFolder)), m_defaults(std::move(defaultFolder)) {}

// Gun numbers outside the range are clamped, so a bad index names the first or last gun's file and
// never a new one.
std::filesystem::path CShootStore::GunFile(int gun) const {
    return m_user / ("ShootData_" + std::to_string(std::clamp(gun, 0, kGunCount - 1)) + ".Shoot");
}

std::filesystem::path CShootStore::DefaultGunFile(int gun) const {
    return m_defaults /
           ("ShootData_" + std::to_string(std::clamp(gun, 0, kGunCount - 1)) + ".Shoot");
}

// Gives nothing when the file cannot be read, is not an object, or has no "Events" array.
// Otherwise it gives a copy of every element, whatever its shape.
std::optional<std::vector<Json::Value>>
CShootStore::Events(const std::filesystem::path& file) const {
    const data::JsonReadResult read = data::ReadJsonFileEx(file);
    if (!read.ok() || !read.value.isObject() || !read.value["Events"].isArray())
        return std::nullopt;
    std::vector<Json::Value> events;
    for (const Json::Value& event : read.value["Events"])
        events.push_back(event);
    return events;
}

bool CShootStore::IsComplete(int gun) const {
    const auto events = Events(GunFile(gun));
    // A longer array also counts as complete here. BuildImage is what rejects it.
    return events && events->size() >= static_cast<std::size_t>(kElementsPerGun);
}

Bullet CShootStore::LoadBullet(int gun, int bullet) const {
    Bullet value;
    const auto events = Events(GunFile(gun));
    // The bullet index is clamped like the gun. Its run starts at bullet × kElementsPerBullet.
    const std::size_t at =
        static_cast<std::size_t>(std::clamp(bullet, 0, kBulletCount - 1)) * kElementsPerBullet;
    // A file too short to hold this bullet's two pulls gives a default Bullet. A pull that is not
    // an object leaves its fields at their defaults, and missing members read as 0 or up.
    if (!events || events->size() < at + 4)
        return value;
    const Json::Value& horizontal = (*events)[at + 2];
    const Json::Value& vertical = (*events)[at + 3];
    if (horizontal.isObject()) {
        value.x = IntOf(horizontal["Button"]);
        value.left = IsDown(horizontal["Action"]);
    }
    if (vertical.isObject()) {
        value.y = IntOf(vertical["Button"]);
        value.up = IsDown(vertical["Action"]);
        value.delay = IntOf(vertical["Delay"]);
    }
    return value;
}

// Reads the file again for each bullet, so every entry reflects the file as it is on disk.
std::vector<Bullet> CShootStore::Bullets(int gun) const {
    std::vector<Bullet> bullets;
    for (int b = 0; b < kBulletCount; ++b)
        bullets.push_back(LoadBullet(gun, b));
    return bullets;
}

bool CShootStore::SaveBullet(int gun, int bullet, const Bullet& value) {
    // When the user file cannot serve, the default file is the base. An empty object is the last
    // resort, so a save always has an array to write into.
    Json::Value document = data::ReadJsonFile(GunFile(gun));
    if (!document.isObject() || !document["Events"].isArray())
        document = data::ReadJsonFile(DefaultGunFile(gun));
    if (!document.isObject())
        document = Json::Value(Json::objectValue);
    Json::Value& events = document["Events"];
    if (!events.isArray())
        events = Json::Value(Json::arrayValue);
    const auto at =
        static_cast<Json::ArrayIndex>(std::clamp(bullet, 0, kBulletCount - 1) * kElementsPerBullet);
    // Padding uses empty objects. LoadBullet reads them as a zero pull, so only this bullet's run
    // gets real content.
    while (events.size() < at + kElementsPerBullet)
        events.append(Json::Value(Json::objectValue));
    // All elements of the bullet are rewritten. Other bullets and any other members of the
    // document stay as they were.
    for (int k = 0; k < kElementsPerBullet; ++k)
        events[at + static_cast<Json::ArrayIndex>(k)] = BulletElement(k, value);
    return data::WriteJsonFile(GunFile(gun), document);
}

std::optional<std::string> CShootStore::ReplaceGun(int gun, const std::filesystem::path& source) {
    // the whole source is read and checked before the gun's file is touched
    const data::TextReadResult text = data::ReadFileTextEx(source);
    if (text.status != data::FileReadStatus::Ok)
        return std::string("cannot read ") + source.string() + ": " + data::ToString(text.status);
    const data::JsonReadResult parsed = data::ParseJsonText(text.text);
    // A pattern longer than a full gun is refused. A shorter one is accepted and padded below.
    if (!parsed.ok() || !parsed.value.isObject() || !parsed.value["Events"].isArray() ||
        parsed.value["Events"].size() > static_cast<Json::ArrayIndex>(kElementsPerGun))
        return source.string() + " is not a recoil pattern file";
    Json::Value document = parsed.value;
    Json::Value& events = document["Events"];
    // A full-length source is written byte for byte, keeping its formatting and any members this
    // code does not read.
    if (events.size() == static_cast<Json::ArrayIndex>(kElementsPerGun)) {
        if (!data::WriteFileAtomic(GunFile(gun), text.text))
            return "cannot write " + GunFile(gun).string();
        return std::nullopt;
    }
    // a shorter pattern is made whole: the bullets it lacks pull by nothing (an incomplete gun
    // file would be replaced by the default one at the next start)
    for (auto i = events.size(); i < static_cast<Json::ArrayIndex>(kElementsPerGun); ++i)
        events.append(BulletElement(static_cast<int>(i % kElementsPerBullet), Bullet{}));
    if (!data::WriteJsonFile(GunFile(gun), document))
        return "cannot write " + GunFile(gun).string();
    return std::nullopt;
}

// The default file goes through the same checks and padding as an import.
std::optional<std::string> CShootStore::ResetGun(int gun) {
    return ReplaceGun(gun, DefaultGunFile(gun));
}

std::optional<std::string> CShootStore::ImportGun(int gun, const std::filesystem::path& source) {
    if (source.empty())
        return std::string("no file chosen");
    return ReplaceGun(gun, source);
}

// Copies the gun's file as is, without parsing it. It fails for an empty destination or an
// unreadable file.
bool CShootStore::ExportGun(int gun, const std::filesystem::path& destination) const {
    if (destination.empty())
        return false;
    const data::TextReadResult text = data::ReadFileTextEx(GunFile(gun));
    return text.status == data::FileReadStatus::Ok && data::WriteFileAtomic(destination, text.text);
}

CShootStore::Image CShootStore::BuildImage() const {
    Image image;
    std::vector<data::EncodedMacro> guns;
    // A gun whose file cannot be read adds an empty action list and is not an error. Only an
    // overlong gun stops the build.
    for (int g = 0; g < kGunCount; ++g) {
        data::EncodedMacro encoded;
        if (const auto events = Events(GunFile(g))) {
            if (events->size() > static_cast<std::size_t>(kElementsPerGun)) {
                image.error = "gun " + std::to_string(g + 1) + " has more than 180 actions";
                return image;
            }
            for (const Json::Value& event : *events)
                encoded.push_back(data::EncodeMacroAction(event));
        }
        guns.push_back(std::move(encoded));
    }
    // The size is checked before the image is built. An empty result from BuildMacroImage is
    // reported as its own failure.
    if (data::MacroImageLength(guns) > kMaxImageBytes) {
        image.error = "the recoil patterns do not fit the mouse's image";
        return image;
    }
    image.bytes = data::BuildMacroImage(guns);
    if (image.bytes.empty())
        image.error = "the recoil patterns could not be put into an image";
    return image;
}

} // namespace vpc::data::shoot
