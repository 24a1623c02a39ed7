#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tesselora::editor {

// Word and line steps over the text being edited. Whitespace is what iswspace says it is; line
// breaks are single line feeds.
// 0 for position 0 or an empty text; otherwise back over whitespace, then over the word.
size_t FindWordStart(const std::wstring& text, size_t pos);
// The length for an empty text or a position at or past the end; otherwise forward over the word,
// then over the whitespace after it (the start of the next word, or the end).
size_t FindWordEnd(const std::wstring& text, size_t pos);
// The index just after the line feed before `pos`, or 0.
size_t FindLineStart(const std::wstring& text, size_t pos);
// The index of the line feed at or after `pos`, or the length.
size_t FindLineEnd(const std::wstring& text, size_t pos);
// The word around `pos` for a double-click: [start, end) with start moved back while the
// character before it is not whitespace and end moved forward while the character at it is not.
struct TextRange {
    size_t start = 0;
    size_t end = 0;
};
TextRange WordRangeAt(const std::wstring& text, size_t pos);
// Clipboard text as it is inserted: every carriage return dropped, so CR LF line ends become the
// editor's single line feeds; tabs and other characters stay.
std::wstring NormalizePastedText(const std::wstring& clipboardText);

// What one key, character or paste did to the edit, for the editor to carry out.
struct TextEditResult {
    bool consumed = true;        // false: let the window's default processing have the message
    bool textChanged = false;    // publish the text (and the caret)
    bool caretChanged = false;   // publish the caret and the selection
    bool commit = false;         // end the edit keeping the text
    bool cancel = false;         // end the edit restoring the text it started with
    bool pasteRequested = false; // fetch the clipboard's text and hand it to Paste
    std::optional<std::wstring> copyText;  // put this text on the clipboard
    bool refused = false;        // the text would pass kMaxTextLength: cut (a paste) or not typed

    bool Changed() const { return textChanged || caretChanged; }
};

// The longest text a text block or callout takes (UTF-16 units): typing stops there and a paste is
// cut there. Long enough for any label, short enough that every frame stays quick.
inline constexpr size_t kMaxTextLength = 5000;

// The text being edited with its caret and selection: plain data, no window and no clipboard.
// Positions are UTF-16 indices; the selection is [min, max) of caret and anchor. A surrogate pair
// is stepped over and deleted as one character, so no edit ever splits one.
class TextEditModel {
public:
    // A new edit: the caret at the end of `text` and the anchor at 0, so an existing text starts
    // wholly selected (typing replaces it); the caret shows.
    void Begin(const std::wstring& text);
    // Back to an empty text with caret and anchor at 0.
    void Clear();

    const std::wstring& Text() const { return m_text; }
    size_t Caret() const { return m_caret; }
    size_t Anchor() const { return m_anchor; }
    bool IsCaretVisible() const { return m_caretVisible; }
    bool HasSelection() const { return m_caret != m_anchor; }
    size_t SelectionStart() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    size_t SelectionEnd() const { return m_caret < m_anchor ? m_anchor : m_caret; }
    std::wstring SelectedText() const;

    // A key press (virtual-key code) with the modifiers held. Every key is consumed.
    TextEditResult OnKeyDown(unsigned virtualKey, bool ctrl, bool shift);
    // A typed UTF-16 unit with the modifiers held. With Ctrl, Backspace (8 on Wine, 127 on
    // Windows) inserts nothing: the key press has already deleted the word. 10 or 13 with Shift
    // or Ctrl insert a line feed; 13 alone commits, 27 cancels. 127 is never inserted; other
    // codes below 32 are not consumed.
    TextEditResult OnChar(wchar_t code, bool ctrl, bool shift);
    // Inserts clipboard text (normalised) over the selection. Text that is empty after
    // normalisation (or none at all) changes nothing, not even the selection.
    TextEditResult Paste(const std::wstring& clipboardText);

    // Removes the selected text; false when nothing was selected.
    bool DeleteSelectedRange();
    // A click in the text at `pos`: the caret moves there; the anchor follows unless `extend`
    // (Shift held). Shows the caret.
    void PlaceCaret(size_t pos, bool extend);
    // A drag in the text: the caret follows, the anchor stays. False when the caret was there.
    bool DragCaretTo(size_t pos);
    // A double-click in the text selects the word around `pos`.
    void SelectWordAt(size_t pos);
    void SelectAll();
    // The blink: the caret's visibility flips.
    void ToggleCaretBlink() { m_caretVisible = !m_caretVisible; }

private:
    // At the caret, as much of `text` as kMaxTextLength leaves room for; false when it was cut.
    bool Insert(const std::wstring& text);
    // Moves the caret; the anchor follows unless `extend`.
    void MoveCaret(size_t pos, bool extend);
    size_t PreviousPosition(size_t pos) const;
    size_t NextPosition(size_t pos) const;

    std::wstring m_text;
    size_t m_caret = 0;
    size_t m_anchor = 0;
    bool m_caretVisible = true;
};

}  // namespace tesselora::editor
