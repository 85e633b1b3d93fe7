// Every test runs in home folders of its own: before a test's objects are built, HOME and the
// XDG data, config, cache and state folders point into a new temporary folder, so nothing a
// test builds (or a program it starts) writes into the real home folder. Linked into every
// test program; the folders go when the program ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class TemporaryHomes : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")) +
            "/vpc-test-home-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "no temporary home folder can be made in %s\n", pattern.c_str());
            std::exit(1); // never run a test in the real home folder
        }
        m_root = pattern;
        UseNewHome(); // for the test environments and suites set up before the first test
    }

    void OnTestStart(const ::testing::TestInfo&) override { UseNewHome(); }

    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (m_root.empty())
            return;
        std::error_code ec;
        fs::remove_all(m_root, ec);
        m_root.clear();
    }

private:
    void UseNewHome() {
        if (m_root.empty())
            return;
        const fs::path home = m_root / std::to_string(m_homes++);
        std::error_code ec;
        fs::create_directories(home, ec);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    }

    fs::path m_root;
    int m_homes = 0;
};

// Registered before main runs; GoogleTest's listener list takes ownership.
[[maybe_unused]] const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TemporaryHomes);
    return true;
}();

} // namespace
