/*
 * Tests saving annotation layers to a project file and reading them back. EveryKind builds one
 * layer of each annotation kind with non-default settings. The round-trip test saves them with
 * ProjectLoader::SaveToFile, reloads them with LoadFromFile and compares each layer's JSON without
 * its id. It also checks that ImageEncoder::SaveSidecarProject writes byte-identical output. The
 * other tests pin the exact bytes of an empty document, the failures the writer reports, how the
 * reader treats damaged or oddly typed input, and that FindLayerReader knows every type the layers
 * write.
 */
#include "export_pipeline/project_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/callout_annotation.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/measure_line_annotation.h"
#include "editor/annotations/rectangle_annotation.h"
#include "editor/annotations/region_annotations.h"
#include "editor/annotations/shape_annotation.h"
#include "editor/annotations/step_number_annotation.h"
#include "editor/annotations/text_annotation.h"
#include "export_pipeline/image_encoder.h"
#include "app/scoped_handles.h"
#include "test_support/test_files.h"

namespace tesselora::export_pipeline {
namespace {

using editor::Annotation;
using nlohmann::json;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

using Layers = std::vector<std::unique_ptr<Annotation>>;

// One annotation of every kind, each with values other than its defaults.
Layers EveryKind() {
    Layers layers;
    // The end point has a negative y, and the exact JSON comparison after reloading requires it to
    // come back unchanged rather than clamped to the canvas.
    auto arrow = std::make_unique<editor::ArrowAnnotation>(Point2F(1.5f, 2.25f), Point2F(300.0f, -40.0f),
                                                           editor::ArrowStyle::DoubleArrow);
    arrow->SetColor(Color4F(0.1f, 0.2f, 0.3f, 0.9f));
    arrow->SetThickness(7.0f);
    arrow->SetOpacity(0.5f);
    layers.push_back(std::move(arrow));

    auto measure = std::make_unique<editor::MeasureLineAnnotation>(Point2F(10, 10), Point2F(110, 60));
    measure->SetThickness(2.0f);
    layers.push_back(std::move(measure));

    auto stroke = std::make_unique<editor::FreehandAnnotation>(Point2F(5, 5), 6.0f);
    stroke->AddPoint(Point2F(20, 25));
    stroke->AddPoint(Point2F(40, 22));
    stroke->SetColor(Color4F(0, 1, 0, 1));
    layers.push_back(std::move(stroke));

    auto step = std::make_unique<editor::StepNumberAnnotation>(Point2F(50, 60), 12, 18.0f);
    step->SetColor(Color4F(0.9f, 0.8f, 0.1f, 1));
    step->SetVisible(false);  // hidden layers are written too
    layers.push_back(std::move(step));

    // Crossed edges stay as stored.
    auto rectangle = std::make_unique<editor::RectangleAnnotation>(Rect2F(200, 150, 20, 30), 6.0f, true);
    rectangle->SetVisible(false);
    layers.push_back(std::move(rectangle));

    auto ellipse = std::make_unique<editor::EllipseAnnotation>(Rect2F(5, 6, 70, 80), 4.0f, true);
    ellipse->SetColor(Color4F(0.2f, 0.4f, 0.6f, 0.8f));
    ellipse->SetOpacity(0.75f);
    layers.push_back(std::move(ellipse));

    auto highlight = std::make_unique<editor::HighlightAnnotation>(Rect2F(0, 0, 120, 20));
    highlight->SetColor(Color4F(1, 1, 0, 0.4f));
    layers.push_back(std::move(highlight));

    layers.push_back(std::make_unique<editor::BlurRegionAnnotation>(Rect2F(30, 40, 90, 100), 9));

    auto shape = std::make_unique<editor::ShapeAnnotation>(Rect2F(100, 90, 10, 20), editor::ShapeType::FilledStar);
    shape->SetThickness(5.0f);
    shape->SetColor(Color4F(0.3f, 0.1f, 0.9f, 1));
    layers.push_back(std::move(shape));

    // The text holds a line break and a character outside the basic plane, so saving and loading
    // must keep the whole character for the JSON comparison to pass.
    auto text = std::make_unique<editor::TextBlockAnnotation>(Point2F(12, 34),
                                                              L"Zwei Zeilen\nmit Umlaut \u00E4 und \U0001F600");
    text->SetFontSize(31.0f);
    text->SetHasBackground(false);
    layers.push_back(std::move(text));

    auto callout =
        std::make_unique<editor::CalloutAnnotation>(Point2F(400, 300), Point2F(250, 120), L"Look \u201Chere\u201D");
    callout->SetColor(Color4F(0.05f, 0.5f, 0.95f, 1));
    layers.push_back(std::move(callout));

    return layers;
}

// Ids are taken out before comparing, because only shape layers are checked to keep their id
// across a load.
json WithoutId(json layer) {
    layer.erase("id");
    return layer;
}

TEST(ProjectFileTest, EveryKindSurvivesARoundTrip) {
    TempFolder folder;
    const std::wstring path = (folder / L"shot_001.png.tesselora").wstring();
    Layers layers = EveryKind();
    // Inserted at index 2, so the empty entry sits between real layers rather than at either end.
    layers.insert(layers.begin() + 2, nullptr);  // empty entries are skipped

    ASSERT_TRUE(ProjectLoader::SaveToFile(path, 640, 480, L"shot_001.png", layers));
    const LoadedProject project = ProjectLoader::LoadFromFile(path);

    // The editor's save writes the same file through the image encoder.
    const std::wstring sidecar = (folder / L"sidecar.png.tesselora").wstring();
    ASSERT_TRUE(ImageEncoder::SaveSidecarProject(sidecar, 640, 480, L"shot_001.png", layers));
    // The raw bytes are compared, so whitespace, key order and line endings must match between the
    // two writers.
    EXPECT_EQ(ReadBytes(sidecar), ReadBytes(path));

    ASSERT_TRUE(project.valid);
    EXPECT_EQ(project.width, 640);
    EXPECT_EQ(project.height, 480);
    EXPECT_EQ(project.originalImage, L"shot_001.png");
    // The null entry is removed so that indices line up with the loaded layers, which hold only
    // the eleven real ones.
    std::erase(layers, nullptr);
    ASSERT_EQ(project.layers.size(), layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(layers[i]->ToJson().at("type").get<std::string>());
        EXPECT_EQ(project.layers[i]->GetType(), layers[i]->GetType());
        // Comparing the whole JSON checks every stored property of the layer at once.
        EXPECT_EQ(WithoutId(project.layers[i]->ToJson()), WithoutId(layers[i]->ToJson()));
        if (layers[i]->GetType() == editor::AnnotationType::Shape) {
            EXPECT_EQ(project.layers[i]->GetId(), layers[i]->GetId());  // shapes keep their id
        }
    }
}

TEST(ProjectFileTest, WritesTheDocumentInTheFilesForm) {
    TempFolder folder;
    // Neither parent folder exists yet, so the save must create both, and the non-ASCII name
    // exercises wide-path handling.
    const std::filesystem::path path = folder / L"new" / L"deeper" / L"Übersicht.png.tesselora";
    ASSERT_TRUE(ProjectLoader::SaveToFile(path.wstring(), 400, 300, L"Übersicht.png", {}));
    // The expected bytes pin the format: two-space indent, CRLF line endings, keys in alphabetical
    // order, no final newline, and a dpi of 96 even though no dpi is passed in.
    EXPECT_EQ(ReadBytes(path),
              "{\r\n"
              "  \"canvas\": {\r\n"
              "    \"dpi\": 96,\r\n"
              "    \"height\": 300,\r\n"
              "    \"width\": 400\r\n"
              "  },\r\n"
              "  \"generator\": \"Tesselora 1.0\",\r\n"
              "  \"layers\": [],\r\n"
              "  \"original_image\": \"\xC3\x9C" "bersicht.png\",\r\n"
              "  \"version\": \"1.0\"\r\n"
              "}");
    // No .tmp file may remain beside the target after a successful save.
    EXPECT_FALSE(std::filesystem::exists(folder / L"new" / L"deeper" / L"Übersicht.png.tesselora.tmp"));

    // The layers keep list order, hidden ones included.
    Layers layers = EveryKind();
    // BuildDocument returns the JSON without touching disk; the width and height here do not
    // matter, since only the layers array is checked.
    const json document = ProjectLoader::BuildDocument(1, 2, L"x.png", layers);
    ASSERT_EQ(document.at("layers").size(), layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(document.at("layers")[i], layers[i]->ToJson());
    }
}

TEST(ProjectFileTest, WriterReportsFailures) {
    TempFolder folder;
    const Layers layers = EveryKind();
    // An empty path must give a false return.
    EXPECT_FALSE(ProjectLoader::SaveToFile(L"", 1, 1, L"a.png", layers));

    // A folder where the file should be.
    std::filesystem::create_directory(folder / L"taken.tesselora");
    EXPECT_FALSE(ProjectLoader::SaveToFile((folder / L"taken.tesselora").wstring(), 1, 1, L"a.png", layers));

    // A file where a parent folder should be.
    WriteBytes(folder / L"plain", "x");
    EXPECT_FALSE(ProjectLoader::SaveToFile((folder / L"plain" / L"a.tesselora").wstring(), 1, 1, L"a.png", layers));

    // A failed rewrite leaves the earlier project file whole.
    const std::filesystem::path path = folder / L"kept.tesselora";
    ASSERT_TRUE(ProjectLoader::SaveToFile(path.wstring(), 1, 1, L"a.png", layers));
    const std::string before = ReadBytes(path);
    {
        // Share mode 0 denies any other open while this handle lives, so the rewrite cannot
        // replace the file; the handle closes at the end of the block, before the contents are
        // compared.
        core::UniqueHandle held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_FALSE(ProjectLoader::SaveToFile(path.wstring(), 2, 2, L"b.png", {}));
    }
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(ProjectFileTest, ReaderHandlesBadFiles) {
    // Each row gives the file content and every field the loader must report, including fields
    // that are filled in even when valid is false.
    struct Row {
        const char* label;
        const char* content;  // null: no file at all
        bool valid;
        int width;
        int height;
        const wchar_t* image;
        std::size_t layers;
    };
    // A canvas, layers list or image name of an unexpected JSON kind is ignored. By contrast, a
    // width given as text, a type given as a number, a bare number as a layer, or a value a kind's
    // reader refuses makes the load invalid. Layers read before the bad entry are still kept. A
    // layer with an unknown or missing type is skipped, and type names match only with exact case.
    // Canvas numbers are held in int range: 1e30 becomes INT_MAX and -5.9 becomes -5.
    const std::vector<Row> rows = {
        {"missing file", nullptr, false, 0, 0, L"", 0},
        {"empty file", "", false, 0, 0, L"", 0},
        {"invalid JSON", "{\"canvas\": {", false, 0, 0, L"", 0},
        {"an array", "[]", true, 0, 0, L"", 0},
        {"a bare number", "12", true, 0, 0, L"", 0},
        {"no keys", "{}", true, 0, 0, L"", 0},
        {"unknown type skipped",
         R"({"canvas":{"width":8,"height":4},"layers":[{"type":"sticker"},{"x":1},
             {"type":"arrow","x1":0,"y1":0,"x2":5,"y2":5}]})",
         true, 8, 4, L"", 1},
        {"type case matters", R"({"layers":[{"type":"Arrow"}]})", true, 0, 0, L"", 0},
        {"free-hand layer without points dropped", R"({"layers":[{"type":"freehand","points":[]}]})", true, 0, 0,
         L"", 0},
        {"layer that is a number keeps what came before",
         R"({"canvas":{"width":10,"height":5},"original_image":"a.png",
             "layers":[{"type":"arrow","x1":0,"y1":0,"x2":5,"y2":5},3,{"type":"arrow"}]})",
         false, 10, 5, L"a.png", 1},
        {"width as text", R"({"canvas":{"width":"640","height":480}})", false, 0, 0, L"", 0},
        {"type as a number", R"({"layers":[{"type":1}]})", false, 0, 0, L"", 0},
        {"kind's reader refuses a value", R"({"layers":[{"type":"arrow","color":[1,"red",0,1]}]})", false, 0, 0, L"",
         0},
        {"canvas and layers of other kinds ignored", R"({"canvas":[1,2],"layers":{"a":1},"original_image":7})", true,
         0, 0, L"", 0},
        {"absurd canvas numbers held in range", R"({"canvas":{"width":1e30,"height":-5.9}})", true, INT_MAX, -5, L"",
         0},
        {"non-ASCII name", "{\"original_image\":\"\xE6\xBC\xA2.png\"}", true, 0, 0, L"\u6F22.png", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row gets its own folder, so a file written for one row cannot be seen by the next.
        TempFolder folder;
        const std::filesystem::path path = folder / L"p.png.tesselora";
        // A null content writes no file, so the loader faces a missing file.
        if (row.content) {
            WriteBytes(path, row.content);
        }
        const LoadedProject project = ProjectLoader::LoadFromFile(path.wstring());
        EXPECT_EQ(project.valid, row.valid);
        EXPECT_EQ(project.width, row.width);
        EXPECT_EQ(project.height, row.height);
        EXPECT_EQ(project.originalImage, row.image);
        EXPECT_EQ(project.layers.size(), row.layers);
    }
    // An empty path also loads as invalid.
    EXPECT_FALSE(ProjectLoader::LoadFromFile(L"").valid);
}

TEST(ProjectFileTest, EveryKindHasAReader) {
    std::set<std::string> types;
    for (const auto& layer : EveryKind()) {
        const std::string type = layer->ToJson().at("type").get<std::string>();
        SCOPED_TRACE(type);
        EXPECT_NE(FindLayerReader(type), nullptr);
        types.insert(type);
    }
    // Eleven distinct types means EveryKind holds each kind once.
    EXPECT_EQ(types.size(), 11u) << "the round trip covers every kind";
    // The lookup is exact: an empty or unknown name gives null.
    EXPECT_EQ(FindLayerReader(""), nullptr);
    EXPECT_EQ(FindLayerReader("sticker"), nullptr);
}

}  // namespace
}  // namespace tesselora::export_pipeline
