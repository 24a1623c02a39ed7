#pragma once

#include <windows.h>

// The editor's keyboard shortcuts outside text editing, as plain data: the window procedure reads
// the key and the modifiers, asks here what the key means and then does it.
namespace tesselora::editor {

enum class EditorKeyAction {
    None,            // not a shortcut: default processing
    Ignored,         // consumed, nothing happens (a held digit key repeating)
    SaveProfile,     // the digit's profile
    OpenSettings,
    Undo,
    Redo,
    Copy,
    NewCapture,      // region capture; delayed 3000 ms with Shift
    ZoomReset,
    ZoomIn,
    ZoomOut,
    DeleteSelection,
    EndMarquee,      // the three Escape outcomes, in their order
    DeselectAll,
    Close,
};

struct EditorKeyInput {
    UINT virtualKey = 0;
    bool ctrl = false;
    bool shift = false;
    // Bit 30 of WM_KEYDOWN's lParam: the key was already down (auto-repeat).
    bool repeat = false;
    // The digit's profile exists and has a target folder.
    bool digitHasProfile = false;
    bool anySelected = false;
    bool marqueeActive = false;
};

struct EditorKeyResult {
    EditorKeyAction action = EditorKeyAction::None;
    int captureDelayMs = 0;  // NewCapture only
};

// Tried in this order: digit 1-9 with a profile (any modifiers; a repeat saves nothing but is
// still taken, so holding the key saves once), F1, Ctrl+comma, Ctrl+Z, Ctrl+Y, Ctrl+C, Ctrl+N,
// Ctrl+0, Ctrl+plus, Ctrl+minus, Delete/Backspace with a selection, Escape.
EditorKeyResult ClassifyEditorKey(const EditorKeyInput& input);

// The digit of a top-row digit key 1-9 ("1".."9"), or 0 for any other key.
wchar_t DigitOfKey(UINT virtualKey);

}  // namespace tesselora::editor
