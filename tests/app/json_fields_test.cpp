/*
 * Pins the rules for reading settings-style JSON. Field readers fall back to a default when a key
 * is missing or of the wrong kind, or when the value is not an object. Numbers saturate at the
 * target type's limits instead of overflowing. RequireFieldKinds throws on the first mistyped key.
 * ParseUserJson reports separately whether characters had to be replaced and whether text follows
 * the value. SerializeJsonText writes CRLF lines and no final line break.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "app/json_fields.h"

namespace tesselora::core {
namespace {

using nlohmann::json;

// One rule set for every file: a missing key or one of the wrong kind takes the default; numbers
// saturate; integers drop the fraction.
TEST(JsonFieldsTest, EveryReaderFollowsTheSameRules) {
    // "big unsigned" is the largest 64-bit unsigned value; it must saturate to INT_MAX rather than
    // wrap to a negative int.
    const json object = json::parse(R"({
        "int": 42, "negative": -7, "fraction": -3.9, "huge": 1e300, "tiny": -1e300,
        "big unsigned": 18446744073709551615,
        "text": "hello", "number text": "92", "yes": true, "nothing": null, "list": [1], "object": {"a": 1}
    })");
    struct IntRow {
        const char* key;
        int expected;
    };
    // -3.9 reads as -3, so the fraction is cut toward zero, not floored to -4. "92" still gives
    // the default, because text is never parsed as a number.
    const IntRow ints[] = {
        {"int", 42}, {"negative", -7}, {"fraction", -3}, {"huge", INT_MAX}, {"tiny", INT_MIN},
        {"big unsigned", INT_MAX}, {"text", 5}, {"number text", 5}, {"yes", 5}, {"nothing", 5},
        {"list", 5}, {"object", 5}, {"missing", 5},
    };
    for (const IntRow& row : ints) {
        EXPECT_EQ(ReadIntField(object, row.key, 5), row.expected) << row.key;
    }
    // The five-argument form clamps into [min, max]: 1e300 becomes 100 and -7 becomes 0.
    EXPECT_EQ(ReadIntField(object, "huge", 5, 0, 100), 100);
    EXPECT_EQ(ReadIntField(object, "negative", 5, 0, 100), 0);
    EXPECT_EQ(ReadIntField(object, "text", 500, 0, 100), 100) << "a default is held in the range too";

    // 1e300 is beyond float range and saturates to FLT_MAX instead of becoming infinity.
    EXPECT_EQ(ReadFloatField(object, "huge", 1.0f), FLT_MAX);
    EXPECT_EQ(ReadFloatField(object, "tiny", 1.0f), -FLT_MAX);
    EXPECT_EQ(ReadFloatField(object, "fraction", 1.0f), -3.9f);
    EXPECT_EQ(ReadFloatField(object, "yes", 1.5f), 1.5f);
    EXPECT_EQ(ReadFloatField(object, "number text", 1.5f), 1.5f);

    EXPECT_TRUE(ReadBoolField(object, "yes", false));
    EXPECT_FALSE(ReadBoolField(object, "int", false)) << "a number is never a truth value";
    EXPECT_TRUE(ReadBoolField(object, "nothing", true));

    EXPECT_EQ(ReadStringField(object, "text", "d"), "hello");
    EXPECT_EQ(ReadStringField(object, "int", "d"), "d");
    EXPECT_EQ(ReadStringField(object, "nothing", "d"), "d");

    // Not an object at all: every key is missing.
    for (const json& other : {json::array({1, 2}), json(3), json(nullptr), json("text")}) {
        // An array, number, null and string each count as having no keys.
        EXPECT_EQ(ReadIntField(other, "int", 5), 5) << other.dump();
        EXPECT_EQ(ReadStringField(other, "text", "d"), "d") << other.dump();
    }
}

TEST(JsonFieldsTest, NumbersConvertWithoutUndefinedBehaviour) {
    // NaN has no integer value and gives nullopt, while infinity saturates like any large number.
    // -2147483649 is one below INT_MIN.
    EXPECT_EQ(JsonAsInt(json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ(JsonAsInt(json(std::numeric_limits<double>::infinity())), INT_MAX);
    EXPECT_EQ(JsonAsInt(json(-2147483649LL)), INT_MIN);
    EXPECT_EQ(JsonAsInt(json("1")), std::nullopt);
    // Unlike the integer conversion, the float conversion turns NaN into 0.0f rather than nullopt.
    EXPECT_EQ(JsonAsFloat(json(std::numeric_limits<double>::quiet_NaN())), 0.0f);
    EXPECT_EQ(JsonAsFloat(json(true)), std::nullopt);
    EXPECT_EQ(SaturateToFloat(-std::numeric_limits<double>::infinity()), -FLT_MAX);
}

TEST(JsonFieldsTest, RequiredKindsNameTheFirstWrongKey) {
    static constexpr JsonField FIELDS[] = {{"n", JsonKind::Number}, {"b", JsonKind::Bool}, {"s", JsonKind::String}};
    // Keys not listed, and listed keys that are absent, are both accepted; only a present key of
    // the wrong kind throws.
    EXPECT_NO_THROW(RequireFieldKinds(json::parse(R"({"n": 1.5, "b": false, "s": "", "other": null})"), FIELDS));
    EXPECT_NO_THROW(RequireFieldKinds(json::object(), FIELDS));
    for (const char* text : {R"({"n": "1"})", R"({"b": 0})", R"({"s": null})", R"({"n": true})"}) {
        EXPECT_THROW(RequireFieldKinds(json::parse(text), FIELDS), std::invalid_argument) << text;
    }
}

TEST(JsonFieldsTest, UserFilesAreParsedSensibly) {
    struct Row {
        const char* label;
        std::string bytes;
        bool parsed;
        bool repaired;
        std::string language;  // the value of "l" afterwards
    };
    // Each UTF-16 row is built with an explicit length because it holds zero bytes, and a plain
    // literal would end at the first one.
    const Row rows[] = {
        {"plain", R"({"l":"de"})", true, false, "de"},
        {"byte-order mark", "\xEF\xBB\xBF{\"l\":\"de\"}", true, false, "de"},
        {"text after the value", R"({"l":"de"} and more)", true, false, "de"},
        {"UTF-16 LE with mark", std::string("\xFF\xFE{\0\"\0l\0\"\0:\0\"\0\xE9\0\"\0}\0", 20), true, false, "\xC3\xA9"},
        {"UTF-16 BE with mark", std::string("\xFE\xFF\0{\0\"\0l\0\"\0:\0\"\0d\0\"\0}", 20), true, false, "d"},
        {"UTF-16 LE without mark", std::string("{\0\"\0l\0\"\0:\0\"\0d\0\"\0}\0", 18), true, false, "d"},
        // A converted file is read whole; only a character that had to be replaced counts.
        {"UTF-16 LE with a lone surrogate", std::string("\xFF\xFE{\0\"\0l\0\"\0:\0\"\0\x00\xD8\"\0}\0", 20), true, true,
         "\xEF\xBF\xBD"},
        {"broken UTF-8", "{\"l\":\"a\xFF" "b\"}", true, true, "a\xEF\xBF\xBD" "b"},
        {"not JSON", "settings", false, false, ""},
        {"empty", "", false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        bool repaired = false;
        const std::optional<json> document = ParseUserJson(row.bytes, &repaired);
        // An ASSERT failure inside the loop ends the whole test, not just this row; SCOPED_TRACE
        // names the row that failed.
        ASSERT_EQ(document.has_value(), row.parsed);
        if (row.parsed) {
            EXPECT_EQ(repaired, row.repaired);
            EXPECT_EQ(ReadStringField(*document, "l", ""), row.language);
        }
    }
}

// Text after the value is reported, so that the file is kept before a rewrite loses it; blanks
// and line ends are not text.
TEST(JsonFieldsTest, TextAfterTheValueIsReported) {
    const struct {
        const char* label;
        std::string bytes;
        bool trailing;
    } rows[] = {
        {"the value alone", R"({"l":"de"})", false},
        {"blanks and line ends after it", "{\"l\":\"de\"}\r\n \t\r\n", false},
        {"a second object", R"({"l":"de"}{"l":"fr"})", true},
        {"notes", "{\"l\":\"de\"}\r\n// my settings\r\n", true},
        {"UTF-16 with notes", std::string("\xFF\xFE{\0}\0 \0x\0", 10), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The flag starts as the opposite of the expected result, so the check fails if
        // ParseUserJson never writes it.
        bool trailing = !row.trailing;
        // The repair report is passed as nullptr, so the call must accept not being asked for it.
        ASSERT_TRUE(ParseUserJson(row.bytes, nullptr, &trailing).has_value());
        EXPECT_EQ(trailing, row.trailing);
    }
}

TEST(JsonFieldsTest, WrittenTextIsRawUtf8WithCrLfAndNoFinalLineEnd) {
    const json document = {{"b", "\xC3\xA9"}, {"a", {1, 2}}};
    // The keys come out as "a" then "b" even though "b" was given first, because nlohmann::json
    // keeps object keys sorted. Nesting indents by the given width.
    EXPECT_EQ(SerializeJsonText(document, 2), "{\r\n  \"a\": [\r\n    1,\r\n    2\r\n  ],\r\n  \"b\": \"\xC3\xA9\"\r\n}");
    // An empty array stays on one line whatever the indent.
    EXPECT_EQ(SerializeJsonText(json::array(), 4), "[]");
    // A broken sequence in memory is written as U+FFFD rather than failing the save.
    EXPECT_EQ(SerializeJsonText(json("a\xFF"), 4), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace tesselora::core
