/*
 * Exercises directory listing and file opening by UTF-8 name against a real directory on disk. The
 * fixture gives each test an empty directory of its own, and its helpers create files there or
 * gather a full listing into a set. Expected names are UTF-8 byte strings, so paths cross between
 * std::filesystem and the C functions through two small converters. Failure cases check the return
 * value together with errno.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <corvane/dir.h>

#include "internal/fileutil.h"

namespace fs = std::filesystem;

namespace {

/* "été.txt" in UTF-8. */
const char utf8_name[] = "\xC3\xA9t\xC3\xA9.txt";

// u8string() yields char8_t text, so the bytes are copied one by one into a plain std::string
// without re-encoding.
std::string utf8(const fs::path &p)
{
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path from_utf8(const std::string &s)
{
    return fs::path(std::u8string(s.begin(), s.end()));
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps tests of one run apart. A run with the same seed gets the same path
        // again, hence the remove_all before the directory is created.
        dir_ = fs::temp_directory_path()
               / ("crvn_files_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void make_file(const fs::path &name) { std::ofstream(dir_ / name) << "x"; }

    std::set<std::string> list(const std::string &directory)
    {
        std::set<std::string> names;
        CORVANE_DIR_CTX *ctx = nullptr;
        const char *name;
        // The first call starts from a null ctx and later calls continue with it until null marks
        // the end. Each name is copied into the set before the next read, and insert().second is
        // false if an entry comes back twice.
        while ((name = CORVANE_DIR_read(&ctx, directory.c_str())) != nullptr)
            EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(CORVANE_DIR_end(&ctx), 1);
        EXPECT_EQ(ctx, nullptr);
        return names;
    }

    fs::path dir_;
};

TEST_F(TempDir, ListsEveryEntryWithUtf8Names)
{
    make_file("a.txt");
    make_file("b");
    make_file(from_utf8(utf8_name));
    fs::create_directory(dir_ / "sub");
    const std::set<std::string> want = {".", "..", "a.txt", "b", utf8_name, "sub"};
    EXPECT_EQ(list(utf8(dir_)), want);
    EXPECT_EQ(list(utf8(dir_) + "/"), want);
#ifdef _WIN32
    EXPECT_EQ(list(utf8(dir_) + "\\"), want);
    EXPECT_EQ(list(utf8(dir_) + "\\*"), want);
#endif
}

TEST_F(TempDir, EmptyDirectoryListsOnlyDots)
{
    EXPECT_EQ(list(utf8(dir_)), (std::set<std::string>{".", ".."}));
}

TEST_F(TempDir, ListingErrorsUseErrno)
{
    CORVANE_DIR_CTX *ctx = nullptr;
    errno = 0;
    EXPECT_EQ(CORVANE_DIR_read(nullptr, "x"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(CORVANE_DIR_read(&ctx, nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(CORVANE_DIR_read(&ctx, ""), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // A missing directory is reported as EINVAL, unlike the empty name above, which gives ENOENT.
    EXPECT_EQ(CORVANE_DIR_read(&ctx, utf8(dir_ / "missing").c_str()), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ctx, nullptr);
    // No read succeeded, so ctx is still null and there is no listing to end: the result is 0, not
    // 1.
    EXPECT_EQ(CORVANE_DIR_end(&ctx), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(CORVANE_DIR_end(nullptr), 0);
}

TEST_F(TempDir, OpensFilesByUtf8Name)
{
    const std::string path = utf8(dir_) + "/" + utf8_name;
    std::FILE *f = crvn_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(std::fputs("abc", f), 0);
    std::fclose(f);
    /* The name reached the file system as the characters it encodes. */
    ASSERT_TRUE(fs::exists(dir_ / from_utf8(utf8_name)));
    EXPECT_EQ(fs::file_size(dir_ / from_utf8(utf8_name)), 3u);

    f = crvn_fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The zero fill terminates the three bytes read, so buf can be compared as a string.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof(buf), f), 3u);
    EXPECT_STREQ(buf, "abc");
    std::fclose(f);
}

TEST_F(TempDir, OpensNamesThatAreNotUtf8)
{
    /* Not UTF-8: opened by its bytes as the system's own narrow name. */
    const std::string path = utf8(dir_) + "/\xFF\xFE.bin";
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text. Reading the 'z' back shows that both
    // opens reach the same file.
    std::FILE *f = crvn_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputc('z', f);
    std::fclose(f);
    f = crvn_fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'z');
    std::fclose(f);
}

TEST_F(TempDir, OpenFailures)
{
    errno = 0;
    EXPECT_EQ(crvn_fopen(utf8(dir_ / "missing.txt").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(crvn_fopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(crvn_fopen("x", nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
