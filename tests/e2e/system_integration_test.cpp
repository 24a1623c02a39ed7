#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/system_integration.h"
#include "e2e/driver.h"
#include "test_support/registry_value.h"

namespace tesselora::e2e {
namespace {

using core::SystemIntegration;
using testing_support::ScopedRegistryValue;

// A true/false setting of config.json; false when it is missing.
bool ConfigFlag(const char* key) {
    const nlohmann::json config = nlohmann::json::parse(ReadConfigText(), nullptr, false);
    return config.is_object() && config.value(key, false);
}

class PrintScreenTakeoverTest : public FreshStartTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        ASSERT_TRUE(m_setting.SetDword(1));
    }

    ScopedRegistryValue m_setting{SystemIntegration::kKeyboardKey, SystemIntegration::kPrintScreenValue};
};

// Windows' own Print Screen snipping, as each start finds it and as the program must leave it:
// taken while the program intercepts the key, given back when it ends, and the user's own "off"
// never turned on. The configuration remembers that the program owes it back, also over a crash.
struct SnippingCase {
    const char* name;
    const char* config;
    DWORD before;
    DWORD whileRunning;
    DWORD after;
};

const SnippingCase SNIPPING_CASES[] = {
    {"interception takes it and gives it back", R"({})", 1, 0, 1},
    {"the user's own off is left alone", R"({})", 0, 0, 0},
    {"without interception it is left alone", R"({"interceptPrintScreen": false})", 1, 1, 1},
    {"a crash's debt is paid without interception",
     R"({"interceptPrintScreen": false, "printScreenSnippingTurnedOff": true})", 0, 1, 1},
    {"a crash's debt is kept while intercepting", R"({"printScreenSnippingTurnedOff": true})", 0, 0, 1},
};

TEST_F(PrintScreenTakeoverTest, TheSystemsKeyIsTakenWhileInterceptingAndGivenBackAtExit) {
    for (const SnippingCase& c : SNIPPING_CASES) {
        SCOPED_TRACE(c.name);
        ResetAppState();
        WriteConfig(c.config);
        ASSERT_TRUE(m_setting.SetDword(c.before));
        AppProcess app(L"--silent");
        ASSERT_TRUE(app.Started());
        ASSERT_NE(WaitForStartup(), nullptr);
        EXPECT_EQ(m_setting.GetDword(), c.whileRunning);
        EXPECT_EQ(ConfigFlag("printScreenSnippingTurnedOff"), c.whileRunning != c.after);
        ASSERT_TRUE(app.RequestClose());
        DWORD exitCode = 1;
        ASSERT_TRUE(app.WaitForExit(20s, &exitCode));
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(m_setting.GetDword(), c.after);
        EXPECT_FALSE(ConfigFlag("printScreenSnippingTurnedOff"));
    }
}

}  // namespace
}  // namespace tesselora::e2e
