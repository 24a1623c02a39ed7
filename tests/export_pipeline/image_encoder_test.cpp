/*
 * Saves test bitmaps through ImageEncoder and decodes the files back to compare container, size,
 * pixels and opacity. Other tests check the save's file handling: missing folders are created, an
 * existing target is replaced, and each induced failure returns false, keeps the old target and
 * leaves no .tmp file. AnnotatedSaveTest draws simple coloured blocks over the capture and
 * compares the result pixel for pixel against the topmost visible block at each point. It covers
 * selection marks, tiling and a very wide capture. The last tests check how a 0-100 quality maps
 * to the encoder's fraction and whether the system JPEG encoder uses it.
 */
#include "export_pipeline/image_encoder.h"

#include <gtest/gtest.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <cstdio>

#include "editor/annotations/annotation.h"
#include "test_support/image_support.h"
#include "test_support/test_files.h"

namespace tesselora::export_pipeline {
namespace {

using profiles::ImageFormat;
using namespace testing_support;
namespace fs = std::filesystem;

// Both sides are multiples of 16, so the 16-pixel colour blocks and the tile edges at 16 and 32
// fall on whole pixels.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Flat blocks of colour survive JPEG's compression nearly unchanged; fine detail does not.
uint32_t BlockPattern(int x, int y) {
    static const uint32_t colours[] = {0x00D02010, 0x0010C040, 0x002040E0, 0x00F0F0F0, 0x00202020, 0x00E0A000};
    // The colours are 0x00RRGGBB with zero alpha, like a screen grab. Four blocks fit across each
    // row, so the index is column plus four times row, modulo 6. For example, (20, 17) is column
    // 1, row 1, giving index 5 and the last colour.
    return colours[((x / 16) + (y / 16) * 4) % 6];
}

int ChannelDistance(uint32_t a, uint32_t b) {
    // Returns the largest absolute difference over the blue, green and red bytes, with alpha
    // ignored. 0x00D02010 against 0x00CC2412 differs by 4, 4 and 2, so the result is 4.
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

bool AnyTemporaryFileIn(const fs::path& folder) {
    // Only regular files with the .tmp extension count. A folder named like one is not reported.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == L".tmp") {
            return true;
        }
    }
    return false;
}

class ImageEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Screen grabs carry 0 in their alpha bytes; the encoder must not turn that into transparency.
        m_detailedBitmap.reset(MakeScreenCompatibleBitmap(kWidth, kHeight, TestPattern));
        m_blocksBitmap.reset(MakeScreenCompatibleBitmap(kWidth, kHeight, BlockPattern));
        // The UniqueBitmap members own the bitmaps; these raw copies are what the encoder calls
        // take. An ASSERT in SetUp ends the test before its body runs.
        m_detailed = m_detailedBitmap.get();
        m_blocks = m_blocksBitmap.get();
        ASSERT_NE(m_detailed, nullptr);
        ASSERT_NE(m_blocks, nullptr);
    }

    // Members are destroyed in reverse order, so the bitmaps and the folder go before COM is
    // uninitialised.
    core::ScopedComInit m_com;
    TempFolder m_folder;
    core::UniqueBitmap m_detailedBitmap;
    core::UniqueBitmap m_blocksBitmap;
    HBITMAP m_detailed = nullptr;  // the two above, as the encoder takes them
    HBITMAP m_blocks = nullptr;
};

struct FormatCase {
    const char* name;
    // Held as an int so that a value outside ImageFormat, such as 7, can be cast in.
    int format;
    const wchar_t* fileName;
    GUID container;
    bool detailed;  // exact formats get the detailed pattern, JPEG the flat blocks
    int tolerance;
};

TEST_F(ImageEncoderTest, EachFormatDecodesToTheSourcePixelsOpaque) {
    const FormatCase cases[] = {
        {"png", 0, L"a.png", GUID_ContainerFormatPng, true, 0},
        {"jpeg", 1, L"a.jpg", GUID_ContainerFormatJpeg, false, 12},
        {"bmp", 3, L"a.bmp", GUID_ContainerFormatBmp, true, 0},
        {"unknown value behaves as png", 7, L"a.img", GUID_ContainerFormatPng, true, 0},
    };
    for (const FormatCase& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path target = m_folder / test.fileName;
        // The quality of 92 only matters for JPEG. The lossless formats must decode with zero
        // difference.
        ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(test.detailed ? m_detailed : m_blocks, target.wstring(),
                                                   static_cast<ImageFormat>(test.format), 92));
        const DecodedImage image = DecodeImageFile(target);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.container, test.container);
        ASSERT_EQ(image.width, static_cast<UINT>(kWidth));
        ASSERT_EQ(image.height, static_cast<UINT>(kHeight));
        int worstDistance = 0;
        int translucent = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t expected = test.detailed ? TestPattern(x, y) : BlockPattern(x, y);
                worstDistance = std::max(worstDistance, ChannelDistance(image.At(x, y), expected));
                // The source's alpha bytes are 0, so any pixel whose top byte is not 0xFF means
                // that zero leaked through as transparency.
                translucent += (image.At(x, y) >> 24) != 0xFF ? 1 : 0;
            }
        }
        EXPECT_LE(worstDistance, test.tolerance);
        EXPECT_EQ(translucent, 0);
        EXPECT_FALSE(AnyTemporaryFileIn(m_folder.Path()));
    }
}

TEST_F(ImageEncoderTest, WebPIsWrittenAsWebPOrAsPngDataUnderTheWebPName) {
    const fs::path target = m_folder / L"shot.webp";
    ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(m_detailed, target.wstring(), ImageFormat::WebP, 80));
    const std::string bytes = ReadBytes(target);
    // A WebP file starts with RIFF and has WEBP at byte 8; the length check keeps both compares
    // inside the data.
    const bool realWebP = bytes.size() > 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0;
    if (!realWebP) {
        // Wine (and Windows without the WebP extension) has no WebP encoder: the fallback path.
        ASSERT_TRUE(StartsWithPngSignature(bytes));
        const DecodedImage image = DecodeImageFile(target);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.At(10, 20), TestPattern(10, 20) | 0xFF000000u);
    }
    EXPECT_FALSE(AnyTemporaryFileIn(m_folder.Path()));
}

TEST_F(ImageEncoderTest, ReplacesAnExistingFileAndCreatesMissingFolders) {
    const fs::path target = m_folder / L"deep" / L"er" / L"shot.png";
    ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(m_blocks, target.wstring(), ImageFormat::PNG, 92));
    // The first save creates deep\er. The second must overwrite the file, which the detailed
    // pattern's pixel then shows.
    ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(m_detailed, target.wstring(), ImageFormat::PNG, 92));
    const DecodedImage image = DecodeImageFile(target);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.At(5, 7), TestPattern(5, 7) | 0xFF000000u);
    EXPECT_FALSE(AnyTemporaryFileIn(target.parent_path()));
}

TEST_F(ImageEncoderTest, APathWithoutFolderWritesIntoTheCurrentFolder) {
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(m_folder.Path().c_str()));
    const bool saved = ImageEncoder::SaveBitmapToFile(m_blocks, L"plain.bmp", ImageFormat::BMP, 92);
    // The current directory is restored before any assertion, so a failure cannot leave the
    // process in the temporary folder.
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(fs::is_regular_file(m_folder / L"plain.bmp"));
}

TEST_F(ImageEncoderTest, RefusesANullBitmapOrAnEmptyPath) {
    EXPECT_FALSE(ImageEncoder::SaveBitmapToFile(nullptr, (m_folder / L"x.png").wstring(), ImageFormat::PNG, 92));
    EXPECT_FALSE(ImageEncoder::SaveBitmapToFile(m_blocks, L"", ImageFormat::PNG, 92));
    // Neither refusal may leave any file, temporary or final, in the folder.
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));
}

// Each induced failure must report false, leave the old target as it was and leave no temporary file.
TEST_F(ImageEncoderTest, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
    const std::string oldBytes = "previous image";
    struct FailureCase {
        const char* name;
        std::function<fs::path(const fs::path& folder)> arrange;  // returns the target
        std::function<void()> release;
    };
    // Declared outside the cases so the handle opened in the third arrange stays open through the
    // save, until that case's release closes it.
    core::UniqueHandle locked;
    const FailureCase cases[] = {
        {"a folder at the target",
         [](const fs::path& folder) {
             fs::create_directories(folder / L"shot.png");
             return folder / L"shot.png";
         },
         nullptr},
        {"a file where the parent folder should be",
         [&](const fs::path& folder) {
             WriteBytes(folder / L"parent", oldBytes);
             return folder / L"parent" / L"shot.png";
         },
         nullptr},
        {"the target held open without sharing",
         [&](const fs::path& folder) {
             WriteBytes(folder / L"shot.png", oldBytes);
             locked.reset(
                 CreateFileW((folder / L"shot.png").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
             return folder / L"shot.png";
         },
         [&] { locked.reset(); }},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        const fs::path target = test.arrange(folder.Path());
        const bool saved = ImageEncoder::SaveBitmapToFile(m_detailed, target.wstring(), ImageFormat::PNG, 92);
        // The handle is released before the checks, so the file can be read back and the
        // TempFolder can delete it.
        if (test.release) {
            test.release();
        }
        EXPECT_FALSE(saved);
        // The target may be a folder or lie under a file, so its bytes are compared only when it
        // is a regular file. The second check covers the file named shot.png directly in the
        // folder, in case that is what the save touched instead.
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(ReadBytes(target), oldBytes);
        }
        if (fs::is_regular_file(folder / L"shot.png")) {
            EXPECT_EQ(ReadBytes(folder / L"shot.png"), oldBytes);
        }
        EXPECT_FALSE(AnyTemporaryFileIn(folder.Path()));
    }
}

// The writer's temporary file has a name of its own, made new: files of the user's named like
// the target plus ".tmp" (a file or a folder) are never opened, replaced or removed.
TEST_F(ImageEncoderTest, FilesNamedLikeATemporaryFileAreLeftAlone) {
    const fs::path target = m_folder / L"shot.png";
    WriteBytes(m_folder / L"shot.png.tmp", "the user's notes");
    fs::create_directories(m_folder / L"shot.png.tmp2");
    ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(m_detailed, target.wstring(), ImageFormat::PNG, 92));
    ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(m_blocks, target.wstring(), ImageFormat::PNG, 92));
    EXPECT_EQ(ReadBytes(m_folder / L"shot.png.tmp"), "the user's notes");
    EXPECT_TRUE(fs::is_directory(m_folder / L"shot.png.tmp2"));
    EXPECT_TRUE(DecodeImageFile(target).ok);
    // TemporaryFilesIn is used here, not AnyTemporaryFileIn, because the user's shot.png.tmp would
    // make the latter report a temporary file.
    EXPECT_TRUE(testing_support::TemporaryFilesIn(m_folder.Path()).empty());
}

// A filled block of one colour; while selected it also draws a magenta mark beside itself, as
// selection handles would.
class Block : public editor::Annotation {
public:
    Block(Rect2F rect, uint32_t rgb) : m_rect(rect), m_rgb(rgb) {}
    editor::AnnotationType GetType() const override { return editor::AnnotationType::Rectangle; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory*) override {
        Fill(target, m_rect, m_rgb);
        if (IsSelected()) {
            // A 4x4 mark, two pixels left of the block's edge. Any mark pixel in a saved file
            // shows up as a mismatch.
            Fill(target, Rect2F{m_rect.left - 6, m_rect.top, m_rect.left - 2, m_rect.top + 4}, kMarkColour);
        }
    }
    bool HitTest(Point2F) const override { return false; }
    Rect2F GetBounds() const override { return m_rect; }
    void MoveBy(float, float) override {}
    std::unique_ptr<Annotation> Clone() const override { return std::make_unique<Block>(m_rect, m_rgb); }
    nlohmann::json ToJson() const override { return {}; }

    static constexpr uint32_t kMarkColour = 0xFF00FF;

private:
    static void Fill(ID2D1RenderTarget* target, Rect2F rect, uint32_t rgb) {
        Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush;
        // The brush is opaque, and its creation result is not checked.
        target->CreateSolidColorBrush(D2D1::ColorF(rgb, 1.0f), &brush);
        target->FillRectangle(D2D1::RectF(rect.left, rect.top, rect.right, rect.bottom), brush.Get());
    }
    Rect2F m_rect;
    uint32_t m_rgb;
};

// Half-open on the right and bottom, matching how FillRectangle covers whole pixels for integer
// edges.
bool Inside(int x, int y, Rect2F rect) { return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom; }

class AnnotatedSaveTest : public ImageEncoderTest {
protected:
    // The colour (0xRRGGBB) the picture should have at (x, y): the topmost visible block there,
    // else the capture.
    uint32_t Expected(int x, int y) const {
        // Later blocks override earlier ones, matching the order they are drawn. Hidden blocks are
        // skipped, and no selection mark is ever expected.
        uint32_t colour = TestPattern(x, y);
        for (const auto& annotation : m_annotations) {
            // Every annotation here comes from Add, so each is a Block.
            auto* block = static_cast<Block*>(annotation.get());
            if (block->IsVisible() && Inside(x, y, block->GetBounds())) {
                colour = m_colours.at(block);
            }
        }
        return colour;
    }
    Block* Add(Rect2F rect, uint32_t rgb) {
        auto block = std::make_unique<Block>(rect, rgb);
        // The colour is keyed by the block's address. Moving the unique_ptr into the vector does
        // not move the block, so the key and the returned pointer stay valid.
        Block* raw = block.get();
        m_colours[raw] = rgb;
        m_annotations.push_back(std::move(block));
        return raw;
    }
    int CountMismatches(const DecodedImage& image, int width, int height) const {
        int mismatches = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The expected colour is made fully opaque to match what the decoded image must
                // hold.
                mismatches += image.At(x, y) != (Expected(x, y) | 0xFF000000u) ? 1 : 0;
            }
        }
        return mismatches;
    }

    std::vector<std::unique_ptr<editor::Annotation>> m_annotations;
    std::map<const Block*, uint32_t> m_colours;
};

TEST_F(AnnotatedSaveTest, VisibleAnnotationsInOrderOverTheUnscaledCaptureWithoutSelectionMarks) {
    Add({10, 10, 40, 30}, 0xD01010);
    Add({30, 20, 55, 40}, 0x10D010);  // overlaps the first and lies above it
    Add({5, 35, 20, 45}, 0x1010D0)->SetVisible(false);
    Block* selected = Add({44, 4, 60, 12}, 0xF0F000);
    selected->SetSelected(true);

    const fs::path target = m_folder / L"annotated.png";
    ASSERT_TRUE(ImageEncoder::SaveAnnotatedImage(m_detailed, m_annotations, target.wstring(), ImageFormat::PNG, 92));
    const DecodedImage image = DecodeImageFile(target);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, static_cast<UINT>(kWidth));
    ASSERT_EQ(image.height, static_cast<UINT>(kHeight));
    // Every pixel is the capture's or a visible block's, fully opaque; no mark pixel anywhere.
    EXPECT_EQ(CountMismatches(image, kWidth, kHeight), 0);
    // The save must not change the annotations' selection state: the selected block stays selected
    // and the others stay unselected.
    EXPECT_TRUE(selected->IsSelected());
    EXPECT_FALSE(m_annotations[0]->IsSelected());
    EXPECT_FALSE(AnyTemporaryFileIn(m_folder.Path()));
}

TEST_F(AnnotatedSaveTest, WithNothingVisibleTheCaptureIsSavedOpaqueAsItIs) {
    Add({10, 10, 40, 30}, 0xD01010)->SetVisible(false);
    const fs::path target = m_folder / L"bare.png";
    ASSERT_TRUE(ImageEncoder::SaveAnnotatedImage(m_detailed, m_annotations, target.wstring(), ImageFormat::PNG, 92));
    const DecodedImage image = DecodeImageFile(target);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(CountMismatches(image, kWidth, kHeight), 0);
}

TEST_F(AnnotatedSaveTest, TilesJoinWithoutSeams) {
    // Blocks across the tile edges at 16 and 32, drawn once per tile they touch.
    Add({12, 12, 37, 20}, 0xD01010);
    Add({30, 30, 50, 47}, 0x10D0D0);
    const fs::path whole = m_folder / L"whole.bmp";
    const fs::path tiled = m_folder / L"tiled.bmp";
    ASSERT_TRUE(ImageEncoder::SaveAnnotatedImage(m_detailed, m_annotations, whole.wstring(), ImageFormat::BMP, 92));
    // The last argument is 16, so this save is composed in 16-pixel tiles. Each block crosses tile
    // edges and is drawn once per tile it touches.
    ASSERT_TRUE(ImageEncoder::SaveAnnotatedImage(m_detailed, m_annotations, tiled.wstring(), ImageFormat::BMP, 92, 16));
    const DecodedImage image = DecodeImageFile(tiled);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(CountMismatches(image, kWidth, kHeight), 0);
    // BMP is stored uncompressed here, so equal bytes mean the tiled and untiled compositions
    // agree pixel for pixel.
    EXPECT_EQ(ReadBytes(whole), ReadBytes(tiled));
}

TEST_F(AnnotatedSaveTest, ACaptureWiderThanDirect2DTakesIsSavedWhole) {
    constexpr int wide = 17000;
    // Only six rows keep the bitmap small while its width goes past what the test name says
    // Direct2D takes.
    constexpr int tall = 6;
    const core::UniqueBitmap capture(MakeScreenCompatibleBitmap(wide, tall, TestPattern));
    ASSERT_NE(capture, nullptr);
    Add({16370, 1, 16400, 5}, 0x2060A0);
    const fs::path target = m_folder / L"wide.png";
    const bool saved =
        ImageEncoder::SaveAnnotatedImage(capture.get(), m_annotations, target.wstring(), ImageFormat::PNG, 92);
    ASSERT_TRUE(saved);
    const DecodedImage image = DecodeImageFile(target);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, static_cast<UINT>(wide));
    EXPECT_EQ(CountMismatches(image, wide, tall), 0);
}

TEST_F(AnnotatedSaveTest, RefusesWhatCannotBeSavedWithoutLeavingFiles) {
    Add({1, 1, 5, 5}, 0xFFFFFF);
    EXPECT_FALSE(ImageEncoder::SaveAnnotatedImage(nullptr, m_annotations, (m_folder / L"a.png").wstring(),
                                                  ImageFormat::PNG, 92));
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The current directory is the temporary folder, so any file a refused empty path wrote would
    // land where the checks look.
    SetCurrentDirectoryW(m_folder.Path().c_str());
    EXPECT_FALSE(ImageEncoder::SaveAnnotatedImage(m_detailed, m_annotations, L"", ImageFormat::PNG, 92));
    SetCurrentDirectoryW(previous);
    fs::create_directories(m_folder / L"taken.png");
    EXPECT_FALSE(ImageEncoder::SaveAnnotatedImage(m_detailed, m_annotations, (m_folder / L"taken.png").wstring(),
                                                  ImageFormat::PNG, 92));
    // The folder that stood at the target is still there, not replaced.
    EXPECT_TRUE(fs::is_directory(m_folder / L"taken.png"));
    EXPECT_FALSE(AnyTemporaryFileIn(m_folder.Path()));
    EXPECT_FALSE(fs::exists(m_folder / L"a.png"));
}

TEST(ImageEncoderQualityTest, QualityBecomesAClampedFraction) {
    const struct {
        int quality;
        float option;
    } cases[] = {{92, 0.92f}, {0, 0.05f}, {5, 0.05f}, {-20, 0.05f}, {100, 1.0f}, {150, 1.0f}, {75, 0.75f}};
    for (const auto& test : cases) {
        EXPECT_FLOAT_EQ(ImageEncoder::QualityToOption(test.quality), test.option) << "quality " << test.quality;
    }
}

// What a JPEG frame's option bag holds as "ImageQuality" after `value` was written to it, as
// the encoder does; nothing when it cannot be written or read.
std::optional<float> JpegQualityOptionAfterWriting(float value) {
    // Builds a JPEG encoder over an in-memory stream that is freed on release, then asks a fresh
    // frame for its option bag. Any failure along the way means the option cannot be checked, so
    // it returns nothing.
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory;
    Microsoft::WRL::ComPtr<IStream> stream;
    Microsoft::WRL::ComPtr<IWICBitmapEncoder> encoder;
    Microsoft::WRL::ComPtr<IWICBitmapFrameEncode> frame;
    Microsoft::WRL::ComPtr<IPropertyBag2> options;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, &options)) || !options) {
        return std::nullopt;
    }
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT written;
    VariantInit(&written);
    written.vt = VT_R4;
    written.fltVal = value;
    VARIANT read;
    VariantInit(&read);
    HRESULT readResult = E_FAIL;
    // The read must succeed overall and for this one property, and come back as a 4-byte float
    // like the value written.
    if (FAILED(options->Write(1, &option, &written)) || FAILED(options->Read(1, &option, nullptr, &read, &readResult)) ||
        FAILED(readResult) || read.vt != VT_R4) {
        return std::nullopt;
    }
    return read.fltVal;
}

// Whether the system's JPEG encoder takes the "ImageQuality" option: the frame's option bag
// reads back the value written, and a lower quality makes a smaller file of a detailed picture.
TEST(ImageEncoderQualityTest, TheQualityReachesTheJpegEncoder) {
    const core::ScopedComInit com;
    const core::UniqueBitmap detailed(MakeScreenCompatibleBitmap(
        256, 192, [](int x, int y) { return static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u) ^ (x * y)); }));
    ASSERT_NE(detailed.get(), nullptr);
    std::map<int, size_t> sizes;
    for (int quality : {10, 85, 100}) {
        std::string bytes;
        ASSERT_TRUE(ImageEncoder::EncodeBitmap(detailed.get(), ImageFormat::JPEG, quality, bytes)) << quality;
        sizes[quality] = bytes.size();
    }
    const std::optional<float> readBack = JpegQualityOptionAfterWriting(0.42f);
    ASSERT_TRUE(readBack.has_value()) << "the JPEG frame's options do not hold \"ImageQuality\"";
    EXPECT_FLOAT_EQ(*readBack, 0.42f);
    // Equal sizes at 10 and 100 mean the system encoder ignores the quality. Then 85 must give
    // that same size too, and the ordering checks are skipped.
    if (sizes[10] == sizes[100]) {
        // Wine 8's encoder: the option is taken into the bag, but every quality gives the same
        // bytes (the README's known limits say so). On Windows the sizes differ.
        std::printf("the system's JPEG encoder ignores the quality: %zu bytes at 10, 85 and 100\n", sizes[10]);
        EXPECT_EQ(sizes[85], sizes[10]);
        return;
    }
    EXPECT_LT(sizes[10], sizes[85]);
    EXPECT_LT(sizes[85], sizes[100]);
}

}  // namespace
}  // namespace tesselora::export_pipeline
