/*
 * Turns one key press, with its modifiers and the editor's state, into an action that the window
 * procedure carries out. ClassifyEditorKey tries its cases in a fixed order and the first match
 * wins; DigitOfKey picks out the top-row digits that name a profile.
 */
#include "editor/editor_shortcuts.h"

namespace tesselora::editor {

namespace {

constexpr int kDelayedNewCaptureMs = 3000;

}  // namespace

wchar_t DigitOfKey(UINT virtualKey) {
    // Top-row digit virtual-key codes equal their characters, so the code itself is returned; '0'
    // and numpad digits give L'\0'.
    return virtualKey >= '1' && virtualKey <= '9' ? static_cast<wchar_t>(virtualKey) : L'\0';
}

EditorKeyResult ClassifyEditorKey(const EditorKeyInput& input) {
    const UINT key = input.virtualKey;
    // Checked before Ctrl, so Ctrl+1 with a profile saves; Ctrl+0 falls through to ZoomReset.
    if (DigitOfKey(key) != L'\0' && input.digitHasProfile) {
        return {input.repeat ? EditorKeyAction::Ignored : EditorKeyAction::SaveProfile};
    }
    if (key == VK_F1) {
        return {EditorKeyAction::OpenSettings};
    }
    if (input.ctrl) {
        switch (key) {
        case VK_OEM_COMMA: return {EditorKeyAction::OpenSettings};
        case 'Z': return {EditorKeyAction::Undo};
        case 'Y': return {EditorKeyAction::Redo};
        case 'C': return {EditorKeyAction::Copy};
        case 'N': return {EditorKeyAction::NewCapture, input.shift ? kDelayedNewCaptureMs : 0};
        case '0': return {EditorKeyAction::ZoomReset};
        case VK_OEM_PLUS:
        case VK_ADD: return {EditorKeyAction::ZoomIn};
        case VK_OEM_MINUS:
        case VK_SUBTRACT: return {EditorKeyAction::ZoomOut};
        default: break;
        }
    }
    // Without a selection these keys give None and keep their default processing.
    if ((key == VK_DELETE || key == VK_BACK) && input.anySelected) {
        return {EditorKeyAction::DeleteSelection};
    }
    if (key == VK_ESCAPE) {
        if (input.marqueeActive) {
            return {EditorKeyAction::EndMarquee};
        }
        return {input.anySelected ? EditorKeyAction::DeselectAll : EditorKeyAction::Close};
    }
    return {};
}

}  // namespace tesselora::editor
