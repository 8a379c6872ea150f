/* The per-thread queue: ring, readers, marks, clear-on-read, texts. */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "internal/cryptlib.h"
#include "internal/platform.h"
#include "testutil/testutil.h"

namespace {

// Exercises the per-thread error queue from raising to reading: which entries survive overflow,
// what peeking and getting report, how marks roll entries back, and how texts are attached,
// replaced and split. The fixture loads the error strings and empties the queue around each test,
// because the tests run on one thread and a leftover entry would shift every later result. Tests
// raise errors, then compare either bare codes or whole entries, drained oldest first. Tests that
// start threads join them before reading what they recorded.
class ErrQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1);
        ERR_clear_error();
    }
    void TearDown() override { ERR_clear_error(); }
};

unsigned long evp(int reason) { return ERR_PACK(ERR_LIB_EVP, 0, reason); }

// Owns copies of the strings, so an entry stays usable after its queue slot is reused. The field
// order must match the braces in drain_all.
struct entry {
    unsigned long code;
    std::string file, func, data;
    int line, flags;
};

std::vector<entry> drain_all()
{
    std::vector<entry> out;
    const char *file, *func, *data;
    int line, flags;
    // Code 0 means the queue is empty and ends the loop. The strings are built straight from the
    // returned pointers, which relies on a missing file, function or text being reported as "" and
    // not as null.
    while (unsigned long e = ERR_get_error_all(&file, &line, &func, &data, &flags))
        out.push_back({e, file, func, data, line, flags});
    return out;
}

TEST_F(ErrQueue, RingKeepsTheNewestFifteen)
{
    for (int i = 1; i <= 20; i++)
        ERR_raise(ERR_LIB_EVP, i);
    // Twenty errors went in and fifteen remain, so 1 to 5 were overwritten and 6 is now the
    // oldest.
    EXPECT_EQ(ERR_peek_error(), evp(6));
    EXPECT_EQ(ERR_peek_last_error(), evp(20));
    std::vector<unsigned long> codes = crvn_test::drain_errors();
    ASSERT_EQ(codes.size(), 15u);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(codes[i], evp(i + 6));
    EXPECT_EQ(ERR_get_error(), 0ul);
}

TEST_F(ErrQueue, ReadersReportLocationAndText)
{
    ERR_raise_data(ERR_LIB_EVP, 7, "value=%d", 42);
    // Tied to the raise directly above; a line put between them breaks the location check.
    int raised_line = __LINE__ - 1;
    ERR_raise(ERR_LIB_BN, 8);

    const char *file, *func, *data;
    int line, flags;
    // Peeking leaves the entry in place, which is why the same code is read again further down
    // until a get call removes it.
    EXPECT_EQ(ERR_peek_error_all(&file, &line, &func, &data, &flags), evp(7));
    EXPECT_STREQ(file, __FILE__);
    EXPECT_EQ(line, raised_line);
    EXPECT_STREQ(func, "TestBody");
    EXPECT_STREQ(data, "value=42");
    // A formatted text is allocated for the entry, so it carries both flags; an entry raised
    // without text reports "" and no flags.
    EXPECT_EQ(flags, ERR_TXT_MALLOCED | ERR_TXT_STRING);

    EXPECT_EQ(ERR_peek_last_error_data(&data, &flags), ERR_PACK(ERR_LIB_BN, 0, 8));
    EXPECT_STREQ(data, "");
    EXPECT_EQ(flags, 0);

    /* Every output pointer may be NULL. */
    EXPECT_EQ(ERR_peek_error_all(nullptr, nullptr, nullptr, nullptr, nullptr), evp(7));
    EXPECT_EQ(ERR_get_error_line_data(nullptr, nullptr, &data, nullptr), evp(7));
    EXPECT_STREQ(data, "value=42"); /* stays valid until the slot is reused */
    EXPECT_EQ(ERR_get_error_line(&file, &line), ERR_PACK(ERR_LIB_BN, 0, 8));
    EXPECT_EQ(ERR_peek_error(), 0ul);
    EXPECT_EQ(ERR_peek_last_error(), 0ul);
}

TEST_F(ErrQueue, UnsetLocationReadsAsEmpty)
{
    // Builds an entry without giving it a location. The line then reads as -1, while the file and
    // function read as empty strings.
    ERR_new();
    ERR_set_error(ERR_LIB_EVP, 3, nullptr);
    const char *file, *func, *data;
    int line, flags;
    EXPECT_EQ(ERR_get_error_all(&file, &line, &func, &data, &flags), evp(3));
    EXPECT_STREQ(file, "");
    EXPECT_STREQ(func, "");
    EXPECT_EQ(line, -1);
    EXPECT_STREQ(data, "");
    EXPECT_EQ(flags, 0);
}

TEST_F(ErrQueue, SystemErrorsPackTheirNumber)
{
    ERR_raise(ERR_LIB_SYS, 2);
    unsigned long e = ERR_get_error();
    // System errors have their own layout: the top bit marks the library and the bits below hold
    // the number, so 2 becomes 0x80000002.
    EXPECT_EQ(e, 0x80000002ul);
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_SYS);
    EXPECT_EQ(ERR_GET_REASON(e), 2);
}

TEST_F(ErrQueue, RaisingKeepsTheSystemErrorCode)
{
    // Callers may raise an error before they look at the system's own code, so raising, adding
    // text and reading must all leave it at 42.
    corvane::platform::set_last_error(42);
    ERR_raise_data(ERR_LIB_EVP, 1, "%s", "text");
    ERR_add_error_data(1, "more");
    (void)ERR_get_error();
    EXPECT_EQ(corvane::platform::last_error(), 42);

    /* Also when the raise is the thread's first and creates its state. */
    int seen = -1;
    std::thread t([&seen] {
        corvane::platform::set_last_error(77);
        // The state for this thread is set up inside this call, and that work must not disturb the
        // code either.
        ERR_raise(ERR_LIB_EVP, 1);
        seen = corvane::platform::last_error();
        CORVANE_thread_stop();
    });
    t.join();
    EXPECT_EQ(seen, 77);
}

TEST_F(ErrQueue, ThreadsHaveTheirOwnQueues)
{
    ERR_raise(ERR_LIB_EVP, 1);
    // One row per worker. Each thread writes only its own row and the rows are read after both
    // joins, so no lock is needed.
    unsigned long seen[2][3] = {};
    auto worker = [&seen](int n) {
        unsigned long *out = seen[n];
        out[0] = ERR_peek_error(); /* a new thread starts empty */
        ERR_raise(ERR_LIB_BN, 10 + n);
        ERR_raise(ERR_LIB_RSA, 20 + n);
        out[1] = ERR_get_error();
        out[2] = ERR_get_error();
        CORVANE_thread_stop();
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    for (int n = 0; n < 2; n++) {
        EXPECT_EQ(seen[n][0], 0ul);
        EXPECT_EQ(seen[n][1], ERR_PACK(ERR_LIB_BN, 0, 10 + n));
        EXPECT_EQ(seen[n][2], ERR_PACK(ERR_LIB_RSA, 0, 20 + n));
    }
    // The main thread still has just its own error, whatever the workers raised or removed.
    EXPECT_EQ(crvn_test::drain_errors(), std::vector<unsigned long>{evp(1)});
}

/* ---- marks ------------------------------------------------------------- */

TEST_F(ErrQueue, MarkOnEmptyQueueIsRefused)
{
    // A mark is attached to an existing entry, so an empty queue has nowhere to put it.
    EXPECT_EQ(ERR_set_mark(), 0);
    ERR_raise(ERR_LIB_EVP, 1);
    ERR_raise(ERR_LIB_EVP, 2);
    // Without a mark to stop at, the pop removes both entries and returns 0.
    EXPECT_EQ(ERR_pop_to_mark(), 0);
    EXPECT_EQ(ERR_peek_error(), 0ul);
}

TEST_F(ErrQueue, TwoMarksOnOneEntryNeedTwoPops)
{
    ERR_raise(ERR_LIB_EVP, 1);
    ASSERT_EQ(ERR_set_mark(), 1);
    ASSERT_EQ(ERR_set_mark(), 1);
    ERR_raise(ERR_LIB_EVP, 2);
    // Removes error 2 and uses up one of the two marks on error 1.
    EXPECT_EQ(ERR_pop_to_mark(), 1);
    EXPECT_EQ(ERR_peek_last_error(), evp(1));
    // The second mark is on the entry that is already newest, so this pop removes nothing but the
    // mark.
    EXPECT_EQ(ERR_pop_to_mark(), 1);
    EXPECT_EQ(ERR_peek_last_error(), evp(1));
    // Both marks are spent, so this pop runs through the whole queue.
    EXPECT_EQ(ERR_pop_to_mark(), 0);
    EXPECT_EQ(ERR_peek_error(), 0ul);
}

TEST_F(ErrQueue, PopRemovesEverythingAboveTheMark)
{
    ERR_raise(ERR_LIB_EVP, 1);
    ERR_raise(ERR_LIB_EVP, 2);
    ASSERT_EQ(ERR_set_mark(), 1);
    for (int i = 3; i <= 6; i++)
        ERR_raise_data(ERR_LIB_EVP, i, "speculative %d", i);
    // The marked entry itself stays: 3 to 6 are dropped together with their texts, and 2 is the
    // newest again.
    EXPECT_EQ(ERR_pop_to_mark(), 1);
    EXPECT_EQ(crvn_test::drain_errors(), (std::vector<unsigned long>{evp(1), evp(2)}));
}

TEST_F(ErrQueue, ClearLastMarkKeepsTheEntries)
{
    ERR_raise(ERR_LIB_EVP, 1);
    ASSERT_EQ(ERR_set_mark(), 1);
    ERR_raise(ERR_LIB_EVP, 2);
    // Takes away the mark but no entry. With no mark left, the second call returns 0 and the pop
    // below empties the queue.
    EXPECT_EQ(ERR_clear_last_mark(), 1);
    EXPECT_EQ(ERR_clear_last_mark(), 0);
    EXPECT_EQ(ERR_pop_to_mark(), 0);
    EXPECT_EQ(ERR_peek_error(), 0ul);
}

/* ---- clear-on-read ------------------------------------------------------- */

TEST_F(ErrQueue, ConstantTimeClearHidesTheNewestOnly)
{
    ERR_raise(ERR_LIB_EVP, 1);
    ERR_raise(ERR_LIB_EVP, 2);
    // The argument decides whether the newest entry is cleared; 0 must leave the queue as it was.
    err_clear_last_constant_time(0);
    EXPECT_EQ(ERR_peek_last_error(), evp(2));
    err_clear_last_constant_time(1);
    EXPECT_EQ(ERR_peek_last_error(), evp(1));
    EXPECT_EQ(crvn_test::drain_errors(), std::vector<unsigned long>{evp(1)});
}

TEST_F(ErrQueue, ClearedOldestEntryIsSkipped)
{
    ERR_raise(ERR_LIB_EVP, 1);
    // Clears the only entry, which readers must then step over to reach error 2 and must not
    // mistake for the end of the queue.
    err_clear_last_constant_time(1);
    ERR_raise(ERR_LIB_EVP, 2);
    EXPECT_EQ(ERR_peek_error(), evp(2));
    EXPECT_EQ(crvn_test::drain_errors(), std::vector<unsigned long>{evp(2)});
}

/* ---- texts --------------------------------------------------------------- */

TEST_F(ErrQueue, AddedDataAppendsAndNullReadsAsMarker)
{
    ERR_raise(ERR_LIB_EVP, 1);
    // The count covers the null argument too, which is written out as a marker and does not end
    // the list.
    ERR_add_error_data(2, "a", nullptr);
    const char *data;
    int flags;
    EXPECT_EQ(ERR_peek_last_error_data(&data, &flags), evp(1));
    EXPECT_STREQ(data, "a<NULL>");
    EXPECT_EQ(flags, ERR_TXT_MALLOCED | ERR_TXT_STRING);

    ERR_raise_data(ERR_LIB_EVP, 2, "n=%d", 5);
    // Makes the joined text 306 characters long, so adding to it must enlarge the text and keep
    // the "n=5" already there.
    std::string longer(300, 'z');
    ERR_add_error_data(3, ", ", longer.c_str(), "!");
    ERR_peek_last_error_data(&data, &flags);
    EXPECT_EQ(std::string(data), "n=5, " + longer + "!");
}

TEST_F(ErrQueue, FormattedTextIsCappedAtTheDataSize)
{
    std::string big(3000, 'q');
    ERR_raise_data(ERR_LIB_EVP, 1, "%s", big.c_str());
    const char *data;
    ERR_peek_last_error_data(&data, nullptr);
    // The limit includes the terminator, hence one character less than the data size; the rest of
    // the 3000 is dropped.
    EXPECT_EQ(std::strlen(data), static_cast<size_t>(ERR_MAX_DATA_SIZE - 1));
}

TEST_F(ErrQueue, ReusedSlotsStartWithoutText)
{
    // Enough rounds to use slots repeatedly. Each round raises one error with text and one
    // without, and clears the queue every third round so that reuse after a clear is covered too.
    for (int round = 0; round < 2 * ERR_NUM_ERRORS; round++) {
        ERR_raise_data(ERR_LIB_EVP, 1, "round %d", round);
        ERR_raise(ERR_LIB_EVP, 2);
        const char *data;
        ERR_peek_last_error_data(&data, nullptr);
        ASSERT_STREQ(data, "");
        // Leaves a text in the slot of the plain error, which must not show up when that slot is
        // next raised into without one.
        ERR_add_error_data(1, "late");
        ERR_peek_last_error_data(&data, nullptr);
        ASSERT_STREQ(data, "late");
        if (round % 3 == 0)
            ERR_clear_error();
    }
}

TEST_F(ErrQueue, SetErrorDataReplacesTheText)
{
    ERR_raise_data(ERR_LIB_EVP, 1, "old");
    char *owned = CRVN_strdup("owned text");
    // The queue takes over the allocated string, so it is not freed here. The check below compares
    // pointers: the very same buffer is reported.
    ERR_set_error_data(owned, ERR_TXT_MALLOCED | ERR_TXT_STRING);
    const char *data;
    int flags;
    ERR_peek_last_error_data(&data, &flags);
    EXPECT_EQ(data, owned);
    ERR_add_error_data(1, " and more");
    ERR_peek_last_error_data(&data, &flags);
    EXPECT_STREQ(data, "owned text and more");

    static const char fixed[] = "not owned";
    // Without ERR_TXT_MALLOCED the queue only refers to the array, and must neither free it nor
    // write to it.
    ERR_set_error_data(const_cast<char *>(fixed), ERR_TXT_STRING);
    ERR_peek_last_error_data(&data, &flags);
    EXPECT_EQ(data, fixed);
    EXPECT_EQ(flags, ERR_TXT_STRING);
    ERR_add_error_data(1, "+");
    ERR_peek_last_error_data(&data, &flags);
    EXPECT_STREQ(data, "+"); /* a text the queue does not own is replaced, not extended */
    EXPECT_STREQ(fixed, "not owned");
}

/* ---- long texts ---------------------------------------------------------- */

/* Numbered items joined by `sep`, at least `total` characters long. */
std::string items(size_t total, const std::string &sep)
{
    std::string s;
    // The length is tested before each item, so the result may run past `total`. items(10, ", ")
    // gives "item0, item1", 12 characters, and never ends in a separator.
    for (int i = 0; s.size() < total; i++)
        s += (i > 0 ? sep : "") + "item" + std::to_string(i);
    return s;
}

std::string join(const std::vector<entry> &entries, const std::string &sep)
{
    std::string s;
    for (size_t i = 0; i < entries.size(); i++)
        s += (i > 0 ? sep : "") + entries[i].data;
    return s;
}

struct split_case {
    const char *name;
    std::string prefix; /* text of the entry before the call */
    std::string sep;
    std::string txt;
};

/* Each piece ends at a separator (dropped there) or fills an entry, so
 * joining the pieces with the separator gives back the whole text. */
TEST_F(ErrQueue, LongTextSplitsOverCopiesOfTheError)
{
    // The longest texts here need at least three entries, well within the fifteen the queue keeps.
    // A text needing more would lose its first pieces and could not be joined again.
    const split_case cases[] = {
        {"items", "", ", ", items(10000, ", ")},
        {"after existing text", "start", ", ", items(10000, ", ")},
        {"long separator", "", " | ", items(9000, " | ")},
        {"no separator", "", "", std::string(10000, 'x')},
    };
    for (const split_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null format raises the error without any text, so an empty prefix means no text at
        // all.
        ERR_raise_data(ERR_LIB_EVP, 9, c.prefix.empty() ? nullptr : "%s", c.prefix.c_str());
        ERR_add_error_txt(c.sep.c_str(), c.txt.c_str());
        std::vector<entry> entries = drain_all();
        ASSERT_GT(entries.size(), 1u);
        for (const entry &e : entries) {
            EXPECT_EQ(e.code, evp(9));
            // Each continuation entry repeats the code and location of the original error, so
            // every piece can be traced to the same raise.
            EXPECT_EQ(e.file, __FILE__);
            EXPECT_EQ(e.func, "TestBody");
            EXPECT_EQ(e.line, entries[0].line);
            EXPECT_LE(e.data.size(), 3995 + c.sep.size());
        }
        // The separator also goes between an existing text and the new one, whether they share an
        // entry or not.
        std::string expect = c.prefix.empty() ? c.txt : c.prefix + c.sep + c.txt;
        EXPECT_EQ(join(entries, c.sep), expect);
    }
}

TEST_F(ErrQueue, ItemLongerThanAnEntryIsCut)
{
    ERR_raise_data(ERR_LIB_EVP, 1, "head");
    std::string big(5000, 'y');
    ERR_add_error_txt(", ", (big + ", tail").c_str());
    std::vector<entry> entries = drain_all();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].data, "head"); /* the item does not fit beside it */
    // 3995 characters fill one entry. The other 1005 go to the next, where ", tail" still fits
    // behind them. The cut falls inside an item, so no separator is dropped there.
    EXPECT_EQ(entries[1].data, big.substr(0, 3995));
    EXPECT_EQ(entries[2].data, big.substr(3995) + ", tail");
}

TEST_F(ErrQueue, TextFitsInOneEntryWithoutItsTrailingSeparator)
{
    ERR_raise_data(ERR_LIB_EVP, 1, "a");
    ERR_add_error_txt(", ", "b, c, ");
    std::vector<entry> entries = drain_all();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "a, b, c");
}

TEST_F(ErrQueue, TextOnEmptyQueueRaisesAnUnknownError)
{
    ERR_add_error_txt(nullptr, "hello");
    std::vector<entry> entries = drain_all();
    ASSERT_EQ(entries.size(), 1u);
    // This code is not 0, or the drain would have stopped before reporting the entry. The line is
    // 0 here, unlike the -1 of an entry whose location was never set.
    EXPECT_EQ(entries[0].code, ERR_PACK(ERR_LIB_NONE, 0, 0));
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].line, 0);
    EXPECT_EQ(entries[0].data, "hello");
}

}  // namespace
