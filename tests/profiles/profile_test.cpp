/*
 * Tests the capture profile's conversions: image formats to and from text and file extensions, the
 * constructor's defaults and generated ids, reading and writing JSON (sparse, round-trip, lenient
 * and wrongly typed input), and the check that a target folder is a full path. Reading goes
 * through Profile::FromJson on parsed nlohmann JSON and writing through ToJson, so several tests
 * read back what was written to show nothing is lost. Each table-driven test uses SCOPED_TRACE so
 * a failing row names itself.
 */
#include "profiles/profile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "app/json_fields.h"

namespace tesselora::profiles {
namespace {

using nlohmann::json;

TEST(ProfileTest, FormatsMapToTextsAndExtensions) {
    struct Row {
        int value;
        const char* text;
        const wchar_t* extension;
    };
    // Values outside the enum, as 7 and -1, fall back to png and the .png extension rather than
    // failing.
    const std::vector<Row> rows = {
        {0, "png", L".png"}, {1, "jpeg", L".jpg"}, {2, "webp", L".webp"}, {3, "bmp", L".bmp"},
        {7, "png", L".png"}, {-1, "png", L".png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const auto format = static_cast<ImageFormat>(row.value);
        EXPECT_EQ(Profile::FormatToString(format), row.text);
        EXPECT_EQ(Profile::GetExtension(format), row.extension);
    }

    struct Read {
        const char* text;
        ImageFormat format;
    };
    // Reading is case-sensitive and accepts "jpg" as a second spelling of JPEG; "JPEG", an unknown
    // name and empty text all fall back to PNG.
    const std::vector<Read> reads = {
        {"png", ImageFormat::PNG}, {"jpeg", ImageFormat::JPEG}, {"jpg", ImageFormat::JPEG},
        {"webp", ImageFormat::WebP}, {"bmp", ImageFormat::BMP}, {"JPEG", ImageFormat::PNG},
        {"gif", ImageFormat::PNG}, {"", ImageFormat::PNG},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.text);
        EXPECT_EQ(Profile::StringToFormat(read.text), read.format);
    }
}

TEST(ProfileTest, ConstructorFillsDefaultsAndAnId) {
    // An explicit id is kept as given, while the template, quality and export settings take their
    // defaults whatever the other arguments are.
    const Profile named(L"p", L"Work", Color4F(1, 0, 0, 1), L"7", L"D:\\Shots", ImageFormat::BMP);
    EXPECT_EQ(named.id, L"p");
    EXPECT_EQ(named.filenameTemplate, L"{project}_{date}_{time}_{seq:3}");
    EXPECT_EQ(named.quality, 92);
    EXPECT_TRUE(named.exports.annotated);
    EXPECT_EQ(named.exports.emailMaxWidth, 800);

    // An empty id is replaced by a generated GUID in braces; two profiles built alike get
    // different ids, so the id is not derived from the other fields.
    const Profile unnamed(L"", L"x", Color4F(0, 0, 0, 1), L"1", L"", ImageFormat::PNG);
    const Profile other(L"", L"x", Color4F(0, 0, 0, 1), L"1", L"", ImageFormat::PNG);
    ASSERT_EQ(unnamed.id.size(), 38u);
    EXPECT_EQ(unnamed.id.front(), L'{');
    EXPECT_NE(unnamed.id, other.id);
}

TEST(ProfileTest, SparseObjectReadsDefaultsAndWritesEveryKey) {
    // Only two keys are given; every other field must come from the defaults the reader fills in.
    const Profile profile = Profile::FromJson(json{{"name", "Jobs"}, {"target_folder", "E:\\Jobs"}});
    EXPECT_EQ(profile.name, L"Jobs");
    EXPECT_EQ(profile.targetFolder, L"E:\\Jobs");
    EXPECT_EQ(profile.id.size(), 38u);
    EXPECT_EQ(profile.icon, L"folder");
    EXPECT_EQ(profile.shortcut, L"1");
    EXPECT_EQ(profile.format, ImageFormat::PNG);
    EXPECT_EQ(profile.quality, 92);
    EXPECT_TRUE(profile.copyToClipboard);
    EXPECT_FALSE(profile.openFolderAfter);
    EXPECT_TRUE(profile.closeEditorAfter);
    EXPECT_EQ(profile.borderWidth, 1);
    // The default colour is stored as floats, so comparisons use EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(profile.color.g, 0.388f);
    EXPECT_FLOAT_EQ(profile.borderColor.a, 1.0f);

    const json written = profile.ToJson();
    // ToJson writes every key, 18 at the top level and 5 inside exports, even when the source
    // object held only two.
    EXPECT_EQ(written.size(), 18u);
    EXPECT_EQ(written.at("exports").size(), 5u);
    // Colour parts are floats widened to double on writing, so 0.388f appears as
    // 0.3880000114440918; the exact text pins that the widened value, not a rounded decimal, is
    // written.
    EXPECT_EQ(written.at("color").dump(), "[0.14499999582767487,0.3880000114440918,0.921999990940094,1.0]");
}

TEST(ProfileTest, EveryFieldSurvivesARoundTrip) {
    // Non-ASCII letters in the name and folder check that wide text survives conversion to UTF-8
    // and back.
    Profile profile(L"id-9", L"Ärger ž 漢字", Color4F(0.1f, 0.2f, 0.3f, 0.4f), L"9", L"C:\\Bilder\\Ü",
                    ImageFormat::WebP);
    profile.icon = L"star";
    profile.quality = 55;
    profile.maxWidth = 1920;
    // A negative size is accepted and kept, since the profile imposes no range.
    profile.maxHeight = -4;
    profile.filenameTemplate = L"{seq:5}";
    profile.copyToClipboard = false;
    profile.openFolderAfter = true;
    profile.closeEditorAfter = false;
    profile.addBorder = true;
    profile.borderColor = Color4F(0.5f, 0.6f, 0.7f, 0.8f);
    profile.borderWidth = 3;
    profile.exports.cleanOriginal = true;
    profile.exports.annotated = false;
    profile.exports.emailResize = true;
    profile.exports.emailMaxWidth = 640;
    profile.exports.sidecarProject = true;

    // Through the file's text, so raw UTF-8 (not escapes) is what reads back.
    const std::string text = core::SerializeJsonText(profile.ToJson(), 2);
    EXPECT_NE(text.find("\xC3\x84rger"), std::string::npos);
    const Profile read = Profile::FromJson(json::parse(text));
    // Comparing the two JSON objects covers every written field at once; the name is also compared
    // directly as wide text.
    EXPECT_EQ(read.ToJson(), profile.ToJson());
    EXPECT_EQ(read.name, profile.name);
}

TEST(ProfileTest, LenientReadsKeepDefaultsOrClampNumbers) {
    struct Row {
        const char* label;
        const char* text;
        void (*check)(const Profile&);
    };
    // Each row pairs a JSON text with a check of the profile read from it; none of these inputs
    // may throw.
    const std::vector<Row> rows = {
        {"three colour numbers are ignored", R"({"color":[1,0,0]})",
         [](const Profile& p) { EXPECT_FLOAT_EQ(p.color.r, 0.145f); }},
        {"five colour numbers use the first four", R"({"color":[1,0.5,0,0.25,9]})",
         [](const Profile& p) {
             // Colour numbers past the fourth are ignored, not an error.
             EXPECT_FLOAT_EQ(p.color.r, 1.0f);
             EXPECT_FLOAT_EQ(p.color.a, 0.25f);
         }},
        {"colour that is not an array", R"({"border_color":"red"})",
         [](const Profile& p) { EXPECT_FLOAT_EQ(p.borderColor.r, 0.0f); }},
        {"exports that is not an object", R"({"exports":true})",
         [](const Profile& p) { EXPECT_TRUE(p.exports.annotated); }},
        {"fractions are dropped", R"({"quality":90.9,"border_width":-2.5})",
         [](const Profile& p) {
             // Fractions are truncated toward zero, so -2.5 becomes -2 rather than -3.
             EXPECT_EQ(p.quality, 90);
             EXPECT_EQ(p.borderWidth, -2);
         }},
        {"no range is imposed", R"({"quality":500,"color":[7,0,0,1],"max_width":-10})",
         [](const Profile& p) {
             EXPECT_EQ(p.quality, 500);
             EXPECT_FLOAT_EQ(p.color.r, 7.0f);
             EXPECT_EQ(p.maxWidth, -10);
         }},
        {"absurd numbers are clamped", R"({"quality":1e30,"max_height":-1e30,"border_width":4294967297,
            "exports":{"email_max_width":-9223372036854775808},"color":[1e300,-1e300,0,1]})",
         [](const Profile& p) {
             // Out-of-range numbers saturate: 4294967297 is one past 2^32 and becomes INT_MAX
             // rather than wrapping to 1; -2^63 becomes INT_MIN; 1e300 and -1e300 become FLT_MAX
             // and -FLT_MAX.
             EXPECT_EQ(p.quality, INT_MAX);
             EXPECT_EQ(p.maxHeight, INT_MIN);
             EXPECT_EQ(p.borderWidth, INT_MAX);
             EXPECT_EQ(p.exports.emailMaxWidth, INT_MIN);
             EXPECT_EQ(p.color.r, FLT_MAX);
             EXPECT_EQ(p.color.g, -FLT_MAX);
             // Written back as numbers, so the file stays readable.
             EXPECT_NO_THROW(Profile::FromJson(json::parse(p.ToJson().dump())));
         }},
        {"jpg reads as JPEG and writes as jpeg", R"({"format":"jpg"})",
         [](const Profile& p) {
             EXPECT_EQ(p.format, ImageFormat::JPEG);
             // "jpg" is only a reading alias; writing uses the "jpeg" text.
             EXPECT_EQ(p.ToJson().at("format"), "jpeg");
         }},
        {"an empty id gets a GUID", R"({"id":""})", [](const Profile& p) { EXPECT_EQ(p.id.size(), 38u); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The profile is built first and then assigned so the read can sit inside ASSERT_NO_THROW,
        // and a throwing row stops before its check runs.
        Profile profile(L"", L"", Color4F(0, 0, 0, 0), L"", L"", ImageFormat::PNG);
        ASSERT_NO_THROW(profile = Profile::FromJson(json::parse(row.text)));
        row.check(profile);
    }
}

TEST(ProfileTest, WronglyTypedValuesFailTheRead) {
    // A top-level value that is not an object, or a known key of the wrong JSON type (null, or a
    // number or boolean written as a string), makes FromJson throw, whereas a wrongly shaped
    // colour or exports value above only keeps defaults.
    const std::vector<const char*> texts = {
        "3", "[]", "null", R"("profile")",
        R"({"quality":"90"})", R"({"quality":null})", R"({"quality":true})",
        R"({"name":5})", R"({"id":null})", R"({"format":1})",
        R"({"copy_to_clipboard":1})", R"({"add_border":"false"})",
        R"({"color":[1,0,"0",1]})", R"({"border_color":[null,0,0,1]})",
        R"({"exports":{"sidecar_project":"yes"}})", R"({"exports":{"email_max_width":"800"}})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(Profile::FromJson(json::parse(text)));
    }
}

// Only a folder named in full is the same folder whatever the program's current directory.
TEST(ProfileTest, TargetFoldersMustBeFullPaths) {
    const struct {
        const wchar_t* folder;
        bool full;
    } rows[] = {
        {L"D:\\Shots", true},          {L"d:/shots", true},           {L"C:\\", true},
        {L"\\\\server\\share", true},   {L"\\\\server\\share\\x", true}, {L"//server/share", true},
        {L"\\\\?\\D:\\Shots", true},      {L"relout", false},            {L"..\\..\\", false},
        {L".\\Shots", false},           {L"\\Shots", false},           {L"D:Shots", false},
        {L"D:", false},                 {L"\\\\server", false},        {L"\\\\server\\", false},
        {L"\\\\\\share", false},          {L"", false},                  {L"1:\\x", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IsFullFolderPath(row.folder), row.full) << row.folder;
    }
}

}  // namespace
}  // namespace tesselora::profiles
