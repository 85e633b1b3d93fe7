/*
 * Works out where the program's data lives and makes sure the writable folders exist. Each lookup
 * tries its environment variable first (read through FromEnvironment, where an empty value counts
 * as unset), then the desktop's standard or XDG locations, and some add a fixed fallback.
 * CreateFolder makes folders for the user data root, the device folders and the startup check, and
 * judges success by whether a folder stands there afterwards. The update folder is made with raw
 * POSIX calls so that its owner and mode can be checked. CheckUserDataRoot ties the user-side
 * pieces together into one result and a log line for each root that cannot be used.
 */
#include "DataFolders.h"

#include "DataLog.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpc::data {

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to the empty string both give an empty path, so callers test only
// for `empty()` before falling back.
fs::path FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return {};
    return fs::path(value);
}

// Errors from `create_directories` are not returned directly: only the following `is_directory`
// decides, so a folder that already exists is a success. `why` receives the error code's message
// if one is set, otherwise "not a folder" (for example when a plain file already has that name).
bool CreateFolder(const fs::path& folder, std::string* why = nullptr) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec))
        return true;
    if (why)
        *why = ec ? ec.message() : "not a folder";
    return false;
}

} // namespace

// On Linux `/proc/self/exe` points at the running binary. For `/usr/bin/app` the installed
// candidate is `/usr/share/vorna-control-center/DefaultData`. Each candidate must be an existing
// folder, except the last, which is returned unchecked.
fs::path GetDefaultDataFolder() {
    if (fs::path env = FromEnvironment(kDefaultDataEnv); !env.empty())
        return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed =
            exe.parent_path().parent_path() / "share" / "vorna-control-center" / "DefaultData";
        if (fs::is_directory(installed, ec))
            return installed;
    }
    const fs::path sourceTree = fs::path(VPC_SOURCE_DIR) / "data" / "DefaultData";
    if (fs::is_directory(sourceTree, ec))
        return sourceTree;
    return fs::path(VPC_INSTALLED_DATA_DIR) / "DefaultData";
}

// Any failure to create the folder is ignored here; callers that need to know use
// CheckUserDataRoot.
fs::path GetUserDataRoot(bool create) {
    fs::path root = FromEnvironment(kUserRootEnv);
    if (root.empty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        root = fs::path(base.toStdString()) / kUserRootName;
    }
    if (create)
        CreateFolder(root);
    return root;
}

// Names must match one of the four exactly and with the same case, so "Mouse" gives an empty path
// and no folder is made.
fs::path GetDeviceFolder(std::string_view deviceName) {
    if (std::find(kDeviceFolderNames.begin(), kDeviceFolderNames.end(), deviceName) ==
        kDeviceFolderNames.end())
        return {};
    const fs::path folder = GetUserDataRoot() / deviceName;
    CreateFolder(folder);
    return folder;
}

fs::path GetSimulatedMemoryFolder() {
    if (fs::path env = FromEnvironment(kSimulatedMemoryEnv); !env.empty())
        return env;
    if (fs::path root = FromEnvironment(kUserRootEnv); !root.empty())
        return root / "simulated";
    fs::path state = FromEnvironment("XDG_STATE_HOME");
    if (state.empty()) {
        const fs::path home = FromEnvironment("HOME");
        if (home.empty())
            return {};
        state = home / ".local" / "state";
    }
    return state / kUserRootName / "simulated";
}

fs::path GetUpdateFolder() {
    fs::path cache = FromEnvironment(kCacheDirEnv);
    if (cache.empty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            return {};
        cache = fs::path(base.toStdString());
    }
    std::error_code ec;
    fs::create_directories(cache, ec);
    const fs::path folder = cache / kUpdateFolderName;
    // `mkdir` makes only the last level, with 0700 before the umask is applied; EEXIST is accepted
    // because the checks below decide whether an existing entry can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // The folder holds downloads that will be run: only its owner may touch it. A symlink
    // or anything else in its place is refused.
    struct stat info {};
    // `lstat` does not follow links, so a symlink fails `S_ISDIR` even when it points at a folder.
    // The owner must be the effective user.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    // All mode bits, including setuid, setgid and sticky, must equal 0700; `chmod` runs only when
    // they differ.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

UserRootCheck CheckUserDataRoot() {
    UserRootCheck check;
    check.root = GetUserDataRoot(false);
    std::string why;
    if (!CreateFolder(check.root, &why)) {
        check.message = "The data folder " + check.root.string() + " cannot be created: " + why;
    } else {
        for (const std::string_view name : kDeviceFolderNames) {
            if (!CreateFolder(check.root / name, &why)) {
                check.message = "The data folder " + (check.root / name).string() +
                                " cannot be created: " + why;
                break;
            }
        }
    }
    if (check.message.empty()) {
        // Prove that a file can be written, as the profiles will be.
        const fs::path probe = check.root / (".write-test-" + std::to_string(::getpid()));
        // The name carries the pid, and O_EXCL makes the open fail rather than reuse a file that
        // is already there. The probe is deleted straight after it is closed.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            check.message = "The data folder " + check.root.string() +
                            " cannot be written: " + std::strerror(errno);
        } else {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    check.ok = check.message.empty();
    // Each unusable root is reported once per process, however often it is checked.
    static std::mutex reportedLock;
    static std::set<std::string> reportedRoots;
    if (!check.ok) {
        const std::lock_guard lock(reportedLock);
        // `insert().second` is true only the first time a root string is seen, so repeated checks
        // of the same broken root log just once.
        if (reportedRoots.insert(check.root.string()).second)
            qCCritical(lcVpcData) << check.message.c_str()
                                  << "- profiles and settings will not be saved.";
    }
    return check;
}

} // namespace vpc::data
