/*
 * Unit tests for the annotation base class, using FakeAnnotation to stand in for a concrete
 * annotation. They cover the defaults of a new annotation and its braced GUID id, the fallback
 * bodies of the optional operations, and ScopedSelectionSuppressor's clear-and-restore of
 * selection flags. They also cover the shared JSON helpers that read and write colours, floats,
 * ints, bools and strings from a layer object. Two geometry helpers are checked as well: mapping
 * the visible device area back through a view transform, and point-to-segment distance. Each test
 * builds its own annotations, so no state passes between tests.
 */
#include "editor/annotations/annotation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "editor/annotations/fake_annotation.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;
using testing::FakeAnnotation;

// A braced GUID is 32 hex digits, 4 hyphens and 2 braces, which gives 38 characters. Two
// separately made annotations must get different ids.
TEST(AnnotationBase, FreshAnnotationHasTheBaseDefaultsAndABracedGuid) {
    FakeAnnotation a;
    EXPECT_FLOAT_EQ(a.GetColor().r, 0.86f);
    EXPECT_FLOAT_EQ(a.GetColor().g, 0.15f);
    EXPECT_FLOAT_EQ(a.GetColor().b, 0.15f);
    EXPECT_FLOAT_EQ(a.GetColor().a, 1.0f);
    EXPECT_EQ(a.GetThickness(), 3.0f);
    EXPECT_EQ(a.GetOpacity(), 1.0f);
    EXPECT_TRUE(a.IsVisible());
    EXPECT_FALSE(a.IsSelected());
    EXPECT_FALSE(a.IsEditing());
    EXPECT_FALSE(a.IsCaretVisible());
    // ASSERT rather than EXPECT, so that front() and back() are never read from an empty or short
    // id.
    ASSERT_EQ(a.GetId().size(), 38u);
    EXPECT_EQ(a.GetId().front(), L'{');
    EXPECT_EQ(a.GetId().back(), L'}');
    EXPECT_NE(FakeAnnotation().GetId(), a.GetId());
}

TEST(AnnotationBase, WrittenIdIsTheGuidTextByteForByte) {
    FakeAnnotation a;
    const json layer = a.ToJson();
    // The expected string is built by narrowing each wchar_t to one char, which matches the JSON
    // only because GUID text is plain ASCII.
    EXPECT_EQ(layer.at("id").get<std::string>(), std::string(a.GetId().begin(), a.GetId().end()));
}

TEST(AnnotationBase, IdsBeyondAsciiStillDumpAsValidJson) {
    FakeAnnotation a;
    a.SetId(L"\u00fcber-\u4e2d");
    const std::string text = a.ToJson().dump();
    // nlohmann::json's dump() throws on invalid UTF-8, so reaching parse shows the wide id was
    // encoded properly; it must also come back unchanged through WidenId.
    EXPECT_EQ(WidenId(json::parse(text).at("id").get<std::string>()), L"\u00fcber-\u4e2d");
}

TEST(AnnotationBase, DefaultBodiesOfTheOptionalOperations) {
    // The optional operations fall back to defaults: GetRect mirrors GetBounds, SetRect and
    // SetText are ignored, CanResize is false, and text hit-testing returns 0 even with a null
    // factory.
    FakeAnnotation a(nullptr, Point2F(10, 20));
    const Rect2F bounds = a.GetBounds();
    const Rect2F rect = a.GetRect();
    EXPECT_EQ(rect.left, bounds.left);
    EXPECT_EQ(rect.top, bounds.top);
    EXPECT_EQ(rect.right, bounds.right);
    EXPECT_EQ(rect.bottom, bounds.bottom);
    a.SetRect(Rect2F(0, 0, 500, 500));
    EXPECT_EQ(a.GetRect().right, bounds.right);
    EXPECT_FALSE(a.CanResize());
    a.SetText(L"ignored");
    EXPECT_EQ(a.GetText(), L"");
    EXPECT_EQ(a.GetTextPositionFromPoint(Point2F(10, 20), nullptr), 0u);

    // Caret 5 and anchor 2 are stored as given, while the false third argument leaves the caret
    // hidden.
    a.SetEditing(true, 5, false, 2);
    EXPECT_TRUE(a.IsEditing());
    EXPECT_EQ(a.GetCaretPosition(), 5u);
    EXPECT_EQ(a.GetSelectionAnchor(), 2u);
    EXPECT_FALSE(a.IsCaretVisible());
}

TEST(ScopedSelectionSuppressor, ClearsAndRestoresExactlyTheSelectedEntries) {
    // The null entry at index 2 must be skipped, and only the selected entries 0 and 3 are
    // recorded, in list order.
    AnnotationList list;
    list.push_back(std::make_unique<FakeAnnotation>());
    list.push_back(std::make_unique<FakeAnnotation>());
    list.push_back(nullptr);
    list.push_back(std::make_unique<FakeAnnotation>());
    list[0]->SetSelected(true);
    list[3]->SetSelected(true);
    {
        ScopedSelectionSuppressor suppressor(list);
        ASSERT_EQ(suppressor.Suppressed().size(), 2u);
        EXPECT_EQ(suppressor.Suppressed()[0], list[0].get());
        EXPECT_EQ(suppressor.Suppressed()[1], list[3].get());
        EXPECT_FALSE(list[0]->IsSelected());
        EXPECT_FALSE(list[3]->IsSelected());
        // Flags changed while it lives do not matter: it sets what it recorded.
        list[1]->SetSelected(false);
        list[3]->SetSelected(true);
    }
    // On destruction exactly the recorded entries 0 and 3 are reselected, while entry 1 keeps the
    // false it was given inside the scope.
    EXPECT_TRUE(list[0]->IsSelected());
    EXPECT_FALSE(list[1]->IsSelected());
    EXPECT_TRUE(list[3]->IsSelected());
}

// A colour is applied only when "color" is an array of at least four numbers; extra elements are
// ignored, and integers count as numbers. A missing key, a short array or a non-array leaves the
// default unchanged, but a non-number among the first four elements throws json::type_error.
TEST(AnnotationJson, ColourRule) {
    struct Case {
        const char* name;
        json layer;
        bool applied;
        bool throws;
    };
    const Case cases[] = {
        {"missing", json::object(), false, false},
        {"three elements", json{{"color", {0.1, 0.2, 0.3}}}, false, false},
        {"four elements", json{{"color", {0.1, 0.2, 0.3, 0.4}}}, true, false},
        {"five elements", json{{"color", {0.1, 0.2, 0.3, 0.4, 0.9}}}, true, false},
        {"integers", json{{"color", {0, 1, 0, 1}}}, true, false},
        {"not an array", json{{"color", "red"}}, false, false},
        {"object", json{{"color", {{"r", 1}}}}, false, false},
        {"string element", json{{"color", {0.1, "x", 0.3, 0.4}}}, false, true},
        {"boolean element", json{{"color", {0.1, true, 0.3, 0.4}}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAnnotation a;
        if (c.throws) {
            EXPECT_THROW(ApplyJsonColor(c.layer, a), json::type_error);
            continue;
        }
        ApplyJsonColor(c.layer, a);
        if (c.applied) {
            const json& color = c.layer.at("color");
            EXPECT_FLOAT_EQ(a.GetColor().r, color[0].get<float>());
            EXPECT_FLOAT_EQ(a.GetColor().g, color[1].get<float>());
            EXPECT_FLOAT_EQ(a.GetColor().b, color[2].get<float>());
            EXPECT_FLOAT_EQ(a.GetColor().a, color[3].get<float>());
        } else {
            // Cases that are not applied must leave the base default, red 0.86 with alpha 1.
            EXPECT_FLOAT_EQ(a.GetColor().r, 0.86f);
            EXPECT_FLOAT_EQ(a.GetColor().a, 1.0f);
        }
    }
}

TEST(AnnotationJson, ColourIsWrittenAsStoredFloatsWidened) {
    // Each float is widened to double before writing, so 0.86f appears as its exact double form
    // 0.8600000143051147. The 3.0 shows that values outside 0..1 are written without clamping.
    EXPECT_EQ(ColorToJson(Color4F(0.86f, 0.15f, 3.0f, 1.0f)).dump(),
              "[0.8600000143051147,0.15000000596046448,3.0,1.0]");
}

// Any JSON number is converted, including unsigned 4000000000, which becomes 4e9f. Booleans,
// strings, null and arrays fall back to the default 42, and magnitudes beyond float range are
// clamped to plus or minus FLT_MAX instead of becoming infinite.
TEST(AnnotationJson, FloatReader) {
    struct Case {
        const char* name;
        json value;
        float expected;
    };
    const Case cases[] = {
        {"float keeps its fraction", 7.5, 7.5f},
        {"integer", 12, 12.0f},
        {"negative", -3.25, -3.25f},
        {"unsigned", json(std::uint64_t{4000000000u}), 4e9f},
        {"boolean takes the default", true, 42.0f},
        {"string takes the default", "7.5", 42.0f},
        {"null takes the default", nullptr, 42.0f},
        {"array takes the default", json::array({1}), 42.0f},
        {"beyond float range is held", 1e300, FLT_MAX},
        {"beyond float range below", -1e300, -FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadJsonFloat(json{{"k", c.value}}, "k", 42.0f), c.expected);
    }
    // A missing key also yields the default.
    EXPECT_EQ(ReadJsonFloat(json::object(), "k", 42.0f), 42.0f);
}

TEST(AnnotationJson, IntBoolAndStringReaders) {
    struct IntCase {
        json value;
        int expected;
    };
    // Floats are truncated toward zero (7.9 gives 7, -7.9 gives -7). Anything outside int range is
    // clamped, including the 64-bit integers 2^40 and -2^40, and non-numbers fall back to 10.
    const IntCase ints[] = {{7, 7},       {7.9, 7},       {-7.9, -7},         {1e20, INT_MAX}, {-1e20, INT_MIN},
                            {true, 10},   {"5", 10},      {nullptr, 10},      {json(std::uint64_t{1} << 40), INT_MAX},
                            {-(std::int64_t{1} << 40), INT_MIN}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(ReadJsonInt(json{{"k", c.value}}, "k", 10), c.expected);
    }
    EXPECT_TRUE(ReadJsonBool(json{{"k", true}}, "k", false));
    // Only a real JSON boolean counts, so 1 gives the default false and the string "false" gives
    // the default true.
    EXPECT_FALSE(ReadJsonBool(json{{"k", 1}}, "k", false));
    EXPECT_TRUE(ReadJsonBool(json{{"k", "false"}}, "k", true));
    // The UTF-8 bytes in the value are decoded to wide characters; a non-string value takes the
    // default L"x".
    EXPECT_EQ(ReadJsonString(json{{"k", "Gr\xC3\xBC\xC3\x9F" "e"}}, "k", L"x"), L"Gr\u00fc\u00dfe");
    EXPECT_EQ(ReadJsonString(json{{"k", 5}}, "k", L"x"), L"x");
}

TEST(AnnotationJson, LayerThatIsNotAnObjectThrowsTheTypeError) {
    // When the layer itself is not an object, the readers throw json::type_error instead of
    // returning the default.
    for (const json& layer : {json::array({1, 2}), json("text"), json(3.5), json(nullptr)}) {
        SCOPED_TRACE(layer.dump());
        EXPECT_THROW(ReadJsonFloat(layer, "x", 0.0f), json::type_error);
        EXPECT_THROW(ReadJsonColor(layer), json::type_error);
    }
    // JsonNumberToFloat converts numbers but throws on a string holding digits.
    EXPECT_THROW(JsonNumberToFloat(json("1")), json::type_error);
    EXPECT_EQ(JsonNumberToFloat(json(2)), 2.0f);
}

TEST(AnnotationGeometry, DeviceAreaMapsBackThroughTheTransform) {
    // Zoom 2 with a pan of (100, 50): device (0..800, 0..600) shows capture (-50..350, -25..275).
    const D2D1_MATRIX_3X2_F zoomed = D2D1::Matrix3x2F::Scale(2, 2) * D2D1::Matrix3x2F::Translation(100, 50);
    // Each device corner is mapped through the inverse transform, for example x = (0 - 100) / 2 =
    // -50 and y = (600 - 50) / 2 = 275.
    const auto area = MapDeviceAreaToCapture(zoomed, 800, 600);
    ASSERT_TRUE(area.has_value());
    EXPECT_FLOAT_EQ(area->left, -50);
    EXPECT_FLOAT_EQ(area->top, -25);
    EXPECT_FLOAT_EQ(area->right, 350);
    EXPECT_FLOAT_EQ(area->bottom, 275);

    // A 90 degree D2D rotation sends (x, y) to (-y, x), so its inverse sends device (x', y') to
    // capture (y', -x'). The 100 by 50 device area therefore becomes x from 0 to 50 and y from
    // -100 to 0, which is the box around the mapped corners.
    const D2D1_MATRIX_3X2_F rotated = D2D1::Matrix3x2F::Rotation(90);
    const auto turned = MapDeviceAreaToCapture(rotated, 100, 50);
    ASSERT_TRUE(turned.has_value());
    EXPECT_NEAR(turned->left, 0, 1e-3);
    EXPECT_NEAR(turned->right, 50, 1e-3);
    EXPECT_NEAR(turned->top, -100, 1e-3);
    EXPECT_NEAR(turned->bottom, 0, 1e-3);

    // A zero scale cannot be inverted, so no capture area exists.
    EXPECT_FALSE(MapDeviceAreaToCapture(D2D1::Matrix3x2F::Scale(0, 1), 100, 100).has_value());
}

TEST(AnnotationGeometry, DistanceToSegment) {
    // (5, 3) projects inside the segment, giving the perpendicular distance 3. Points past either
    // end are measured to that end, as with (13, 4) to (10, 0), which is 5. A zero-length segment
    // measures to its single point.
    EXPECT_FLOAT_EQ(DistanceToSegment(Point2F(5, 3), Point2F(0, 0), Point2F(10, 0)), 3);
    EXPECT_FLOAT_EQ(DistanceToSegment(Point2F(13, 4), Point2F(0, 0), Point2F(10, 0)), 5);
    EXPECT_FLOAT_EQ(DistanceToSegment(Point2F(-3, -4), Point2F(0, 0), Point2F(10, 0)), 5);
    EXPECT_FLOAT_EQ(DistanceToSegment(Point2F(3, 4), Point2F(0, 0), Point2F(0, 0)), 5);
}

}  // namespace
}  // namespace tesselora::editor
