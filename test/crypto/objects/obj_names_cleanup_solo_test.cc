/* Cleaning up the whole name registry ends it for the process, so it runs in a process of its own. */
#include <string>
#include <vector>

#include "obj_test_util.h"

namespace {

std::vector<std::string> freed;
void note_free(const char *name, int, const char *) { freed.push_back(name); }

}  // namespace

TEST(ObjNamesCleanup, NegativeTypeRemovesEverythingAndTheRegistry)
{
    int t = OBJ_NAME_new_index(nullptr, nullptr, note_free);
    ASSERT_GE(t, OBJ_NAME_TYPE_NUM);
    ASSERT_EQ(OBJ_NAME_add("kept", OBJ_NAME_TYPE_MD_METH, "md"), 1);
    ASSERT_EQ(OBJ_NAME_add("one", t, "1"), 1);
    ASSERT_EQ(OBJ_NAME_add("two", t | OBJ_NAME_ALIAS, "one"), 1);
    OBJ_NAME_cleanup(OBJ_NAME_TYPE_CIPHER_METH); /* nothing of that type */
    EXPECT_STREQ(OBJ_NAME_get("kept", OBJ_NAME_TYPE_MD_METH), "md");
    EXPECT_STREQ(OBJ_NAME_get("two", t), "1");
    OBJ_NAME_cleanup(-1);
    EXPECT_EQ(freed.size(), 2u);
    EXPECT_EQ(OBJ_NAME_get("kept", OBJ_NAME_TYPE_MD_METH), nullptr);
    EXPECT_EQ(OBJ_NAME_init(), 0);
    EXPECT_EQ(OBJ_NAME_add("late", OBJ_NAME_TYPE_MD_METH, "x"), 0);
    OBJ_NAME_cleanup(-1);
}
