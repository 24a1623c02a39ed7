#pragma once

#include <d2d1.h>
#include <dwrite.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/geometry.h"
#include "profiles/profile.h"

namespace tesselora::ui {

// The bar's rectangles for buttons whose names measure `nameWidths`, in a target of
// width x height. Drawing and hit-testing both come from it.
struct SaveTargetsBarLayout {
    Rect2F bar;
    std::vector<Rect2F> buttons;
};
SaveTargetsBarLayout ComputeSaveTargetsBarLayout(const std::vector<float>& nameWidths, float width, float height,
                                                 float scale);

// The row of profile buttons at the bottom of the editor: one pill per profile that has a target
// folder, with the profile's colour dot, its name and its shortcut digit. A click saves through
// that profile. It draws into the editor's target and has no window.
class SaveTargetsBar {
public:
    struct ButtonInfo {
        profiles::Profile profile{L"", L"Default", Color4F(0.145f, 0.388f, 0.922f, 1.0f), L"1", L"",
                                  profiles::ImageFormat::PNG};
        Rect2F rect;
    };
    using ProfileCallback = std::function<void(const profiles::Profile&)>;
    // The width of a name as drawn (the program measures with DirectWrite).
    using NameMeasurer = std::function<float(const std::wstring& name)>;

    SaveTargetsBar() = default;

    // Rebuilds the buttons from the profiles that have a folder; clears every rectangle.
    void SetProfiles(const std::vector<profiles::Profile>& profiles);
    void SetOnProfileClicked(ProfileCallback callback) { m_onProfileClicked = std::move(callback); }

    // Draws for a target of width x height (DIPs in the editor) and records the rectangles.
    // Nothing happens without buttons or without a DirectWrite factory.
    void Render(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float width, float height, float scale);
    // The layout half of Render with names measured by `measure`: records the rectangles only.
    void Layout(const NameMeasurer& measure, float width, float height, float scale);

    // True when the hovered button changed (repaint).
    bool HandleMouseMove(Point2F point);
    // True when the point hit a button (its profile's callback ran when one is bound).
    bool HandleMouseDown(Point2F point);
    // A profile's save is being written (its button shows it until it ends); counted, as a
    // profile may save twice in a row.
    void BeginSaving(const std::wstring& profileId) { m_saving.insert(profileId); }
    void EndSaving(const std::wstring& profileId);
    bool IsSaving(const std::wstring& profileId) const { return m_saving.count(profileId) > 0; }

    Rect2F GetBarRect() const { return m_barRect; }

    const std::vector<ButtonInfo>& GetButtons() const { return m_buttons; }
    int GetHoverIndex() const { return m_hoverIndex; }

private:
    int FindButton(Point2F point) const;

    std::vector<ButtonInfo> m_buttons;
    ProfileCallback m_onProfileClicked;
    Rect2F m_barRect;
    int m_hoverIndex = -1;
    std::multiset<std::wstring> m_saving;
};

}  // namespace tesselora::ui
