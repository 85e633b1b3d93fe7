// No test writes into the real home folder: every folder where the program keeps the user's
// files lies in the home folder the test program made for the test that runs.
#include "DataFolders.h"

#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool Inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative =
        fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

TEST(TestHomeFolders, TheProgramsFoldersLieInTheTestsOwnHome) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const fs::path realHome = user->pw_dir;
    const fs::path home = qEnvironmentVariable("HOME").toStdString();
    ASSERT_TRUE(fs::is_directory(home)) << home;
    EXPECT_FALSE(Inside(home, realHome)) << home << " lies in the real home " << realHome;
    EXPECT_TRUE(Inside(home, fs::temp_directory_path())) << home;

    qunsetenv(vpc::data::kUserRootEnv);
    const fs::path places[] = {
        vpc::data::GetUserDataRoot(false), // nothing is made here: the real home stays untouched
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString(),
    };
    for (const fs::path& place : places)
        EXPECT_TRUE(Inside(place, home)) << place << " is not in " << home;
}

} // namespace
