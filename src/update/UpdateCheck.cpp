/*
 * Checks each update target against the update server and keeps the date of the last check.
 * RefreshUpdateEntries builds four entries from UpdateTable and the server config, and
 * EntriesToCheck keeps those with a version. Each kept entry becomes an app key and a POST body
 * for CheckUpdate, which passes a complete reply to ParseUpdateReply to compare the server's
 * version with the local one. A nonzero kind means the version is hexadecimal and zero means
 * decimal, in the body, the local text and the comparison alike. The date is stored as JSON in a
 * file under the data root.
 */
#include "UpdateCheck.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>

#include "JsonAccess.h"
#include "JsonFile.h"

namespace vpc::update {

namespace {

// Each byte is lowered through unsigned char so that bytes above 127 stay valid for tolower.
// Lengths that differ fail at once.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Exactly 64 hexadecimal digits of either case pass. ParseUpdateReply lowers an accepted digest so
// that DownloadPackage can compare it with its own lower-case hex output.
bool IsSha256Text(const std::string& text) {
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Entry k reads UpdateTable[k] and config.targets[k], so both must hold at least four items.
// Device versions fill from the front, then the last entry always takes the installed version. For
// example, devices {5, 7} with installed 300 give versions 5, 7, 0, 300, and a fourth device
// version is overwritten.
std::array<UpdateEntry, 4> RefreshUpdateEntries(const UpdateServerConfig& config,
                                                const std::vector<std::int32_t>& deviceVersions,
                                                std::int32_t installedVersion) {
    std::array<UpdateEntry, 4> entries{};
    for (size_t k = 0; k < entries.size(); ++k) {
        const UpdateTableRow& row = UpdateTable[k];
        entries[k].kind = row.kind;
        entries[k].flag = config.targets[k].flag;
        entries[k].brand = config.brand;
        entries[k].modelCode = std::string(row.modelCode);
        entries[k].kindCode = config.targets[k].kindCode;
        entries[k].rowName = std::string(row.rowName);
        entries[k].versionText = std::string(row.versionText);
    }
    // A device list longer than the table stops at its size.
    for (size_t k = 0; k < deviceVersions.size() && k < entries.size(); ++k)
        entries[k].version = deviceVersions[k];
    entries.back().version = installedVersion;
    return entries;
}

// Version 0 means there is nothing to check. The order of the entries is kept.
std::vector<UpdateEntry> EntriesToCheck(const std::array<UpdateEntry, 4>& entries) {
    std::vector<UpdateEntry> wanted;
    for (const UpdateEntry& entry : entries)
        if (entry.version != 0)
            wanted.push_back(entry);
    return wanted;
}

// The dots are removed and the rest is read as decimal, so "1.2.3" becomes 123. Reading stops at
// the first non-digit, and "1.2a" gives 12.
std::int32_t ReadInstalledVersion(std::string_view versionText) {
    std::string digits;
    for (const char c : versionText)
        if (c != '.')
            digits.push_back(c);
    return static_cast<std::int32_t>(ParseVersionNumber(digits, 10));
}

// An entry without a version gets the literal key "NULL". Otherwise the five fields are joined
// with underscores, with kind and flag in decimal.
std::string MakeAppKey(const UpdateEntry& entry) {
    if (entry.version == 0)
        return "NULL";
    return entry.brand + "_" + std::to_string(entry.kind) + "_" + entry.modelCode + "_" +
           entry.kindCode + "_" + std::to_string(entry.flag);
}

// A nonzero kind sends the version in lower-case hex with no prefix, so 300 becomes "12c". Kind 0
// sends "300". Neither part is URL-encoded.
std::string BuildUpdateBody(const std::string& appKey, std::int32_t version, std::int32_t kind) {
    char number[32];
    if (kind != 0)
        std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(version));
    else
        std::snprintf(number, sizeof number, "%d", version);
    return "app_key=" + appKey + "&version=" + number;
}

// Leading whitespace is skipped, and reading stops at the first character that is not a digit in
// the base. Empty text gives 0, and so does "12abc" read in base 10. Values build up in 64 bits,
// and the result saturates to the uint32 maximum as soon as it passes it, so the next multiply
// cannot overflow.
std::uint32_t ParseVersionNumber(std::string_view text, int base) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // The prefix is skipped only when a hex digit follows it. Checking i + 2 against the size
    // keeps text[i + 2] in range, so "0x" alone reads as 0.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

// A nonzero kind gives at least four hex digits, so 300 becomes "V012c". Kind 0 gives "V300".
std::string FormatLocalVersion(std::int32_t version, std::int32_t kind) {
    char text[32];
    if (kind != 0)
        std::snprintf(text, sizeof text, "V%04x", static_cast<unsigned>(version));
    else
        std::snprintf(text, sizeof text, "V%d", version);
    return text;
}

UpdateResult CheckUpdate(CHttpClient& client, const UpdateServerConfig& config,
                         const std::string& appKey, std::int32_t version, std::int32_t kind) {
    UpdateResult result;
    result.failed = true;
    const std::string url = config.apiBase + "updates";
    const std::string body = BuildUpdateBody(appKey, version, kind);

    // The buffer is filled with zeros, so an untouched buffer reads as an empty name.
    std::vector<char> reply(kUpdateReplyCapacity, '\0');
    // The settings are reset before caFile is set, so options from an earlier request on this
    // client do not carry over.
    client.ResetHttpSettings();
    client.Settings().caFile = config.caFile;
    // The body goes with its terminating zero.
    const int n = client.HttpRequest(
        "POST", url,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.c_str()),
                                      body.size() + 1),
        reply);
    // When nothing was sent, whatever text the client left in the buffer becomes the name of the
    // still-failed result.
    if (n == 0 && !client.LastOutcome().sent)
        result.name = std::string(reply.data());
    if (n <= 0 || !client.LastOutcome().complete())
        return result;

    // Only the n bytes received are parsed.
    return ParseUpdateReply(std::string_view(reply.data(), static_cast<size_t>(n)), version, kind);
}

// The result stays failed only when the text is not a JSON object. Missing members just leave
// their fields empty or converted as the json helpers decide. The server version is read in the
// same base as the local one. For example, with kind 1 and local 300 (0x12c), a server "130" reads
// as 0x130 = 304 and needs an update. With kind 0, the version_name text replaces the "V" text
// shown as new.
UpdateResult ParseUpdateReply(std::string_view reply, std::int32_t version, std::int32_t kind) {
    UpdateResult result;
    result.failed = true;
    const data::JsonReadResult parsed = data::ParseJsonText(reply);
    if (!parsed.ok() || !parsed.value.isObject())
        return result;
    result.failed = false;

    namespace json = data::json;
    const Json::Value& doc = parsed.value;
    result.downloadPath = json::ToText(json::Member(doc, "path"));
    result.name = json::ToText(json::Member(doc, "name"));
    result.versionName = json::ToText(json::Member(doc, "version_name"));
    // a server that sends the version as a JSON number means the same digits as text
    const Json::Value& versionValue = json::Member(doc, "version");
    // isUInt64 is tested first so that large non-negative values print exactly. isInt64 then
    // catches negative ones.
    const std::string v = versionValue.isUInt64()  ? std::to_string(versionValue.asUInt64())
                          : versionValue.isInt64() ? std::to_string(versionValue.asInt64())
                                                   : json::ToText(versionValue);
    result.newVersionText = "V" + v;
    result.deviceId = json::ToInt32(json::Member(doc, "device_id"));
    const Json::Value& size = json::Member(doc, "size");
    // Only a non-negative integer is taken. Otherwise packageSize stays as it was, and a negative
    // size is not checked by DownloadPackage.
    if (size.isIntegral() && json::ToInt64(size) >= 0)
        result.packageSize = json::ToInt64(size);
    const std::string sha = json::ToText(json::Member(doc, "sha256"));
    if (IsSha256Text(sha))
        result.packageSha256 = Lower(sha);

    std::uint32_t remote = 0;
    result.localVersionText = FormatLocalVersion(version, kind);
    if (kind != 0) {
        remote = ParseVersionNumber(v, 16);
    } else {
        remote = ParseVersionNumber(v, 10);
        result.newVersionText = result.versionName;
    }
    result.status =
        static_cast<std::int32_t>(remote) > version ? kStatusNeedUpdate : kStatusUpdateOk;
    return result;
}

// A row for an entry that is not checked. A model code of "ALL" in any case is named "AP". The
// local version is formatted from the number for a nonzero kind, and comes from the table text for
// kind 0.
UpdateResult PlaceholderResult(const UpdateEntry& entry) {
    UpdateResult result;
    result.name = EqualsIgnoringCase(entry.modelCode, "ALL") ? "AP" : entry.rowName;
    result.localVersionText =
        entry.kind != 0 ? FormatLocalVersion(entry.version, entry.kind) : entry.versionText;
    result.status = kStatusUpdateOk;
    return result;
}

// There is no zero padding, so month 3 and day 5 give "-3-5".
std::string FormatDateText(int year, int month, int day) {
    char text[48];
    std::snprintf(text, sizeof text, "%d-%d-%d", year, month, day);
    return text;
}

std::string TodayDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form and fills the caller's struct.
    localtime_r(&now, &local);
    return FormatDateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string ReadLastCheckDate(const std::filesystem::path& root) {
    namespace json = data::json;
    const Json::Value doc = data::ReadJsonFile(root / kUpdateTimeFileName);
    // OpenLastCheckDate treats an empty result as having no date.
    return json::ToText(json::Member(json::Member(doc, "updatelasttime"), "value"));
}

bool WriteLastCheckDate(const std::filesystem::path& root, const std::string& date) {
    // A fresh object is written, so any other members in the file are dropped.
    Json::Value doc(Json::objectValue);
    doc["updatelasttime"]["value"] = date;
    return data::WriteJsonFile(root / kUpdateTimeFileName, doc);
}

} // namespace vpc::update
