/* The seed file: written from the private generator for its owner only,
 * read back through RAND_add in bounded pieces, and named from the
 * environment. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/rand.h>
#include <corvane/randerr.h>

#include "internal/platform_fileinfo.h"
#include "testutil/testutil.h"

using crvn_test::drain_errors;

namespace {

// Checks the seed-file functions against real files and a changed environment. The SeedFile
// fixture gives each test its own path, then deletes that file and undoes any installed
// RAND_METHOD. Two tests install method tables whose add callback logs piece sizes in the shared
// vector pieces, so it has to be cleared before each load that is measured. Failures are judged
// first by return value and then by draining the error queue, which also keeps one failure's
// reasons out of the next check.
bool has_reason(const std::vector<unsigned long> &errs, int reason)
{
    for (unsigned long e : errs)
        if (ERR_GET_LIB(e) == ERR_LIB_RAND && ERR_GET_REASON(e) == reason)
            return true;
    return false;
}

// Gives -1 when the file cannot be opened, so a missing file differs from an empty one, which
// gives 0. Binary mode makes the end offset a plain byte count.
long file_size(const char *path)
{
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

class SeedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        /* CTest runs the tests of this file side by side in one directory,
         * so each names its own file. */
        name = std::string("randfile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".rnd";
        // Points into the buffer of name, so name must not change after this.
        path = name.c_str();
    }
    void TearDown() override
    {
        // A test may stop before creating its file; remove then just fails, and the result is
        // ignored.
        std::remove(path);
        // Runs even after a fatal ASSERT, so a recording method does not stay installed for the
        // next test in the process.
        RAND_set_rand_method(nullptr);
    }
    std::string name;
    const char *path = nullptr;
};

TEST_F(SeedFile, RoundTripWithOwnerOnlyPermissions)
{
    /* An existing file with open permissions is narrowed. */
    std::FILE *f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(RAND_write_file(path), 1024);
    EXPECT_EQ(file_size(path), 1024);
    EXPECT_TRUE(corvane::platform::file_is_private(path));
    // A limit of -1 loads the whole file, a positive one stops there, and 0 reads nothing yet is
    // no error.
    EXPECT_EQ(RAND_load_file(path, -1), 1024);
    EXPECT_EQ(RAND_load_file(path, 100), 100);
    EXPECT_EQ(RAND_load_file(path, 0), 0);
}

std::vector<int> pieces;
// Serves as the add callback. It logs the size of each piece and checks that every byte is
// credited as one unit of randomness.
int record_add(const void *, int num, double randomness)
{
    pieces.push_back(num);
    EXPECT_EQ(randomness, static_cast<double>(num));
    return 1;
}
int ready(void) { return 1; }

TEST_F(SeedFile, LoadReadsInPiecesOfAtMostOneKilobyteAndAQuarter)
{
    std::FILE *f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> data(3000, 0x5a);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
    static const RAND_METHOD recorder = {nullptr, nullptr, nullptr, record_add, nullptr, ready};
    ASSERT_EQ(RAND_set_rand_method(&recorder), 1);
    pieces.clear();
    EXPECT_EQ(RAND_load_file(path, -1), 3000);
    // The 3000 bytes arrive as 1024 + 1024 + 952.
    EXPECT_EQ(pieces, (std::vector<int>{1024, 1024, 952}));
    pieces.clear();
    EXPECT_EQ(RAND_load_file(path, 1200), 1200);
    // With a limit of 1200 all the bytes come as one piece, although that is more than 1024.
    EXPECT_EQ(pieces, (std::vector<int>{1200}));
}

TEST_F(SeedFile, FailuresAreReported)
{
    drain_errors();
    // The current directory exists but is no regular file, so the reason differs from that of a
    // path that cannot be opened.
    EXPECT_EQ(RAND_write_file("."), -1);
    EXPECT_TRUE(has_reason(drain_errors(), RAND_R_NOT_A_REGULAR_FILE));
    EXPECT_EQ(RAND_load_file("no-such-dir/no-such-file.rnd", -1), -1);
    EXPECT_TRUE(has_reason(drain_errors(), RAND_R_CANNOT_OPEN_FILE));
    // Writing would create a missing file but not a missing directory, so the open fails.
    EXPECT_EQ(RAND_write_file("no-such-dir/seed.rnd"), -1);
    EXPECT_TRUE(has_reason(drain_errors(), RAND_R_CANNOT_OPEN_FILE));

    /* A method that never becomes ready makes loading a reseed error. */
    static const RAND_METHOD never = {nullptr, nullptr, nullptr, record_add, nullptr, nullptr};
    std::FILE *f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("some seed", f);
    std::fclose(f);
    ASSERT_EQ(RAND_set_rand_method(&never), 1);
    // The file opens and holds nine bytes, but the last slot of the table, where the recorder
    // above has ready, is null; the load gives -1 instead of 9.
    EXPECT_EQ(RAND_load_file(path, -1), -1);
    EXPECT_TRUE(has_reason(drain_errors(), RAND_R_RESEED_ERROR));
}

/* Sets or (value NULL) removes a variable, remembering the old value. */
class Env {
public:
    void set(const char *name, const char *value)
    {
        const char *old = std::getenv(name);
        // Copies the old value before put runs, because changing the environment may invalidate
        // the pointer from getenv.
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        put(name, value);
    }
    ~Env()
    {
        // Undoes the changes newest first, so a variable set twice ends at its original value.
        // RANDFILE is saved first as it was and then as "/var/seed.bin"; going forwards would
        // leave the latter behind.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            put(it->name.c_str(), it->had ? it->value.c_str() : nullptr);
    }

private:
    static void put(const char *name, const char *value)
    {
#ifdef _WIN32
        // On Windows an empty value removes the variable.
        _putenv_s(name, value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
#endif
    }
    struct saved {
        std::string name;
        // Tells a variable that was unset from one that was set but empty, as value is empty for
        // both.
        bool had;
        std::string value;
    };
    std::vector<saved> saved_;
};

TEST(SeedFileName, FromTheEnvironment)
{
    Env env;
    char buf[256];
    env.set("RANDFILE", "/var/seed.bin");
    EXPECT_STREQ(RAND_file_name(buf, sizeof(buf)), "/var/seed.bin");
    EXPECT_EQ(RAND_file_name(buf, 5), nullptr); /* does not fit */

    env.set("RANDFILE", nullptr);
    // HOME has to go as well, or USERPROFILE would not be consulted.
    env.set("HOME", nullptr);
    env.set("USERPROFILE", "C:\\Users\\someone");
    EXPECT_STREQ(RAND_file_name(buf, sizeof(buf)), "C:\\Users\\someone/.rnd");
    EXPECT_EQ(RAND_file_name(buf, strlen("C:\\Users\\someone/.rnd")), nullptr); /* no room for the zero */

    env.set("HOME", "/home/someone");
    // USERPROFILE is still set here, so this shows that HOME wins over it.
    EXPECT_STREQ(RAND_file_name(buf, sizeof(buf)), "/home/someone/.rnd");
}

}  // namespace
