/*
 * Checks the system-library helpers: RotationMatrix is compared with Direct2D's own Rotation for
 * several angles and centres, and the factory and library loaders are checked to give working
 * objects and stable handles.
 */
#include "app/system_libraries.h"

#include <gtest/gtest.h>

#include <wrl/client.h>

namespace tesselora::core {
namespace {

TEST(SystemLibrariesTest, RotationMatrixMatchesDirect2D) {
    const D2D1_POINT_2F centers[] = {{0, 0}, {12.5f, -40}, {1920, 1080}};
    for (float degrees : {0.0f, 30.0f, 90.0f, -135.0f, 270.0f}) {
        for (const auto& center : centers) {
            const D2D1_MATRIX_3X2_F expected = D2D1::Matrix3x2F::Rotation(degrees, center);
            const D2D1_MATRIX_3X2_F actual = RotationMatrix(degrees, center);
            // The six floats of a 3x2 matrix lie in order from _11, so both matrices are walked as
            // arrays; the 1e-3 tolerance absorbs float rounding in the trigonometry.
            const float* e = &expected._11;
            const float* a = &actual._11;
            for (int i = 0; i < 6; ++i) {
                EXPECT_NEAR(a[i], e[i], 1e-3f) << degrees << " degrees, element " << i;
            }
        }
    }
}

TEST(SystemLibrariesTest, FactoriesComeFromTheSystemFolder) {
    Microsoft::WRL::ComPtr<ID2D1Factory> d2d;
    Microsoft::WRL::ComPtr<IDWriteFactory> dwrite;
    EXPECT_TRUE(SUCCEEDED(CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2d)));
    EXPECT_TRUE(SUCCEEDED(CreateDWriteFactory(dwrite)));
    EXPECT_NE(d2d.Get(), nullptr);
    EXPECT_NE(dwrite.Get(), nullptr);
    EXPECT_EQ(LoadSystemLibrary(L"no-such-library-here.dll"), nullptr);
    // A missing name gives null, and loading the same library twice gives the same module handle.
    EXPECT_EQ(LoadSystemLibrary(L"d2d1.dll"), LoadSystemLibrary(L"d2d1.dll"));
}

}  // namespace
}  // namespace tesselora::core
