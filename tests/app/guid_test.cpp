/*
 * Checks that GenerateGUIDString yields distinct, braced, upper-case GUID strings that COM parses
 * and formats back to the identical text.
 */
#include <gtest/gtest.h>

#include <objbase.h>

#include <regex>
#include <set>

#include "app/guid.h"
#include "i18n/i18n.h"

namespace tesselora {
namespace {

TEST(GuidTest, BracedUpperCaseRegistryFormAndUnique) {
    const std::wregex form(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        const std::wstring id = GenerateGUIDString();
        // 38 is 32 hex digits, four hyphens and two braces.
        ASSERT_EQ(id.size(), 38u);
        EXPECT_TRUE(std::regex_match(id, form)) << i18n::WstringToUtf8(id);
        seen.insert(id);
    }
    // The set drops repeats, so a size of 100 means no two of the 100 strings matched.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(GuidTest, ParsesBackToTheSameGuid) {
    const std::wstring id = GenerateGUIDString();
    GUID parsed{};
    ASSERT_EQ(CLSIDFromString(id.c_str(), &parsed), NOERROR);
    wchar_t again[40] = {};
    // StringFromGUID2 counts the terminating null, so the 38-character form returns 39.
    ASSERT_EQ(StringFromGUID2(parsed, again, 40), 39);
    EXPECT_EQ(id, again);
}

}  // namespace
}  // namespace tesselora
