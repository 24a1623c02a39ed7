/*
 * Tests the free text helpers (word and line steps, the double-click word, paste normalisation)
 * and TextEditModel, which takes key-down and character input and reports through a TextEditResult
 * whether the edit commits, cancels or consumed the input, whether the text changed, whether it
 * has text to copy, wants a paste or refused input. Every model under test starts from Begin
 * followed by two PlaceCaret calls, which set the anchor and then the caret. Script rows feed
 * their inputs in order and compare only the final text, anchor and caret. The model never reads
 * or writes the clipboard itself: it hands out copyText and pasteRequested, and its caller passes
 * clipboard text back through Paste.
 */
#include "editor/text_edit_model.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesselora::editor {
namespace {

// "one two  three": one, a space, two, two spaces, three (14 units).
const std::wstring kWords = L"one two  three";

// Each row gives a text and position with the four boundaries expected there. FindWordEnd lands on
// the start of the next word, not the end of the current one: from 5 inside "two" it returns 9,
// past the two spaces. FindLineEnd stops before the line feed: from 4 in "ab\ncd\nef" it returns
// 5.
TEST(TextEditHelpers, WordAndLineSteps) {
    struct Case {
        const wchar_t* text;
        size_t pos;
        size_t wordStart;
        size_t wordEnd;
        size_t lineStart;
        size_t lineEnd;
    };
    const Case cases[] = {
        {L"one two  three", 14, 9, 14, 0, 14},
        {L"one two  three", 9, 4, 14, 0, 14},
        {L"one two  three", 0, 0, 4, 0, 14},
        {L"one two  three", 5, 4, 9, 0, 14},
        {L"one two  three", 99, 9, 14, 0, 14},  // past the end counts as the end
        {L"", 3, 0, 0, 0, 0},
        {L"ab\ncd\nef", 4, 3, 6, 3, 5},
        {L"ab\ncd\nef", 3, 0, 6, 3, 5},  // a line feed is whitespace: the word step crosses it
        {L"ab\ncd\nef", 2, 0, 3, 0, 2},
        {L"ab\n", 3, 0, 3, 3, 3},        // after a trailing line feed: an empty last line
    };
    for (const Case& c : cases) {
        // The trace names the text and position, so a failing row can be told apart from the
        // others.
        SCOPED_TRACE(::testing::Message() << "text \"" << c.text << "\" at " << c.pos);
        EXPECT_EQ(FindWordStart(c.text, c.pos), c.wordStart);
        EXPECT_EQ(FindWordEnd(c.text, c.pos), c.wordEnd);
        EXPECT_EQ(FindLineStart(c.text, c.pos), c.lineStart);
        EXPECT_EQ(FindLineEnd(c.text, c.pos), c.lineEnd);
    }
}

// Unlike FindWordEnd, WordRangeAt covers the word alone: at 5 it gives "two" as 4..7, without the
// spaces that FindWordEnd steps over to reach 9.
TEST(TextEditHelpers, DoubleClickWordAndPasteNormalisation) {
    EXPECT_EQ(WordRangeAt(kWords, 5).start, 4u);
    EXPECT_EQ(WordRangeAt(kWords, 5).end, 7u);
    EXPECT_EQ(WordRangeAt(kWords, 8).start, 8u);  // between two spaces: an empty word
    EXPECT_EQ(WordRangeAt(kWords, 8).end, 8u);
    // Position 4 is inside "cd", so the range starts at 3, just after the line feed.
    EXPECT_EQ(WordRangeAt(L"ab\ncd", 4).start, 3u);

    // A CR LF pair becomes a single line feed.
    EXPECT_EQ(NormalizePastedText(L"a\r\nb\r\n"), L"a\nb\n");
    EXPECT_EQ(NormalizePastedText(L"x\ty\rz"), L"x\tyz");  // tabs stay, lone CRs go too
    EXPECT_EQ(NormalizePastedText(L"\r"), L"");
}

// One key or character of a script.
struct Input {
    // Kind decides whether code goes to OnKeyDown as a virtual key or to OnChar as a character.
    enum Kind { Key, Char } kind;
    unsigned code;
    // The modifiers default to false, so K and C can be called with a code alone.
    bool ctrl = false;
    bool shift = false;
};
// K builds a key-down input and C builds a character input for a script row.
Input K(unsigned vk, bool ctrl = false, bool shift = false) { return {Input::Key, vk, ctrl, shift}; }
Input C(unsigned code, bool ctrl = false, bool shift = false) { return {Input::Char, code, ctrl, shift}; }

// The anchor is the fixed end of the selection and the caret is the moving end. When they are
// equal, nothing is selected. Either may be the larger one.
struct ScriptCase {
    const char* name;
    std::wstring text;
    size_t anchor;
    size_t caret;
    std::vector<Input> inputs;
    std::wstring expectText;
    size_t expectAnchor;
    size_t expectCaret;
};

// The order matters: the first PlaceCaret does not extend, so it collapses the selection that
// Begin made onto the anchor, and the second extends from there. ModelAt("abcdefg", 5, 2)
// therefore gives anchor 5 and caret 2, a backwards selection of 2..5.
TextEditModel ModelAt(const std::wstring& text, size_t anchor, size_t caret) {
    TextEditModel model;
    model.Begin(text);
    model.PlaceCaret(anchor, false);
    model.PlaceCaret(caret, true);
    return model;
}

// Several rows send a key followed by its character, such as K(VK_BACK, true) then C(8) or C(127).
// The character must then add nothing, whichever code it comes as. For example, Ctrl+Backspace at
// 9 in "one two  " finds the word start 4 and removes "two  ", leaving "one " with the caret at 4.
TEST(TextEditModelTest, KeyAndCharacterTable) {
    const ScriptCase cases[] = {
        {"Ctrl+Left by words from the end", kWords, 14, 14, {K(VK_LEFT, true)}, kWords, 9, 9},
        {"Ctrl+Left twice", kWords, 14, 14, {K(VK_LEFT, true), K(VK_LEFT, true)}, kWords, 4, 4},
        {"Ctrl+Right from the start", kWords, 0, 0, {K(VK_RIGHT, true)}, kWords, 4, 4},
        {"Ctrl+Shift+Left extends by a word", kWords, 14, 14, {K(VK_LEFT, true, true)}, kWords, 14, 9},
        {"Shift+Right three times selects", L"abcdefg", 2, 2,
         {K(VK_RIGHT, false, true), K(VK_RIGHT, false, true), K(VK_RIGHT, false, true)}, L"abcdefg", 2, 5},
        {"Left collapses to the selection's start", L"abcdefg", 2, 5, {K(VK_LEFT)}, L"abcdefg", 2, 2},
        {"Right collapses to the selection's end", L"abcdefg", 5, 2, {K(VK_RIGHT)}, L"abcdefg", 5, 5},
        {"Left at 0 stays", L"ab", 0, 0, {K(VK_LEFT)}, L"ab", 0, 0},
        {"Right at the end stays", L"ab", 2, 2, {K(VK_RIGHT)}, L"ab", 2, 2},
        {"Home stays in its line", L"ab\ncd\nef", 4, 4, {K(VK_HOME)}, L"ab\ncd\nef", 3, 3},
        {"End stays in its line", L"ab\ncd\nef", 4, 4, {K(VK_END)}, L"ab\ncd\nef", 5, 5},
        {"Ctrl+Home to the text's start", L"ab\ncd\nef", 4, 4, {K(VK_HOME, true)}, L"ab\ncd\nef", 0, 0},
        {"Ctrl+End to the text's end", L"ab\ncd\nef", 4, 4, {K(VK_END, true)}, L"ab\ncd\nef", 8, 8},
        {"Shift+Home extends", L"ab\ncd\nef", 4, 4, {K(VK_HOME, false, true)}, L"ab\ncd\nef", 4, 3},
        {"Ctrl+Shift+End extends to the end", L"ab\ncd\nef", 4, 4, {K(VK_END, true, true)}, L"ab\ncd\nef", 4, 8},
        {"Ctrl+A selects all", L"abc", 1, 1, {K('A', true)}, L"abc", 0, 3},
        {"Ctrl+Backspace deletes the word and its spaces", L"one two  ", 9, 9, {K(VK_BACK, true), C(8, true)},
         L"one ", 4, 4},
        {"Ctrl+Backspace at 0 does nothing", L"one", 0, 0, {K(VK_BACK, true), C(127, true)}, L"one", 0, 0},
        {"Ctrl+Backspace deletes a selection only", L"one two", 4, 7, {K(VK_BACK, true), C(8, true)}, L"one ", 4, 4},
        {"Windows' DEL for Ctrl+Backspace inserts nothing", L"one two", 7, 7, {K(VK_BACK, true), C(127, true)},
         L"one ", 4, 4},
        {"Wine's 8 for Ctrl+Backspace inserts nothing", L"ab", 2, 2, {C(8, true)}, L"ab", 2, 2},
        {"DEL alone is not text", L"ab", 2, 2, {C(127)}, L"ab", 2, 2},
        {"Ctrl+Delete deletes to the next word", kWords, 4, 4, {K(VK_DELETE, true)}, L"one three", 4, 4},
        {"Delete removes the character at the caret", L"abc", 1, 1, {K(VK_DELETE)}, L"ac", 1, 1},
        {"Delete at the end does nothing", L"abc", 3, 3, {K(VK_DELETE)}, L"abc", 3, 3},
        {"Delete removes a selection", L"abcd", 1, 3, {K(VK_DELETE)}, L"ad", 1, 1},
        {"Backspace removes the character before", L"abc", 2, 2, {C(8)}, L"ac", 1, 1},
        {"Backspace removes a selection only", L"abcd", 3, 1, {C(8)}, L"ad", 1, 1},
        {"Backspace at 0 does nothing", L"abc", 0, 0, {C(8)}, L"abc", 0, 0},
        {"Typing replaces the selection", L"old", 0, 3, {C('n'), C('e'), C('w')}, L"new", 3, 3},
        {"Shift+Enter inserts a line feed", L"ab", 1, 1, {K(VK_RETURN, false, true), C(13, false, true)}, L"a\nb", 2, 2},
        {"Ctrl+Enter (code 10) inserts a line feed", L"ab", 1, 1, {K(VK_RETURN, true), C(10, true)}, L"a\nb", 2, 2},
        {"Ctrl with code 13 inserts a line feed", L"ab", 2, 2, {C(13, true)}, L"ab\n", 3, 3},
        {"Shift with code 10 inserts a line feed", L"ab", 2, 2, {C(10, false, true)}, L"ab\n", 3, 3},
        {"A line feed replaces the selection", L"abc", 1, 2, {C(13, false, true)}, L"a\nc", 2, 2},
        {"Tab and other control codes are not text", L"ab", 1, 1, {C(9), C(1, true), C(22, true)}, L"ab", 1, 1},
        {"Keys without a rule change nothing", L"ab", 1, 1, {K(VK_F5), K('B', true), K('C', true)}, L"ab", 1, 1},
        {"Backspace keeps a surrogate pair whole", L"a\xD83D\xDE00", 3, 3, {C(8)}, L"a", 1, 1},
        {"Left steps over a surrogate pair", L"a\xD83D\xDE00" L"b", 3, 3, {K(VK_LEFT)}, L"a\xD83D\xDE00" L"b", 1, 1},
        {"Delete keeps a surrogate pair whole", L"\xD83D\xDE00" L"b", 0, 0, {K(VK_DELETE)}, L"b", 0, 0},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditModel model = ModelAt(c.text, c.anchor, c.caret);
        for (const Input& input : c.inputs) {
            // Each input goes to OnKeyDown or OnChar according to its kind.
            const TextEditResult result = input.kind == Input::Key
                                              ? model.OnKeyDown(input.code, input.ctrl, input.shift)
                                              : model.OnChar(static_cast<wchar_t>(input.code), input.ctrl, input.shift);
            // No row in this table may end the edit, so any input that commits or cancels fails
            // here.
            EXPECT_FALSE(result.commit);
            EXPECT_FALSE(result.cancel);
        }
        // Only the state after the last input is checked.
        EXPECT_EQ(model.Text(), c.expectText);
        EXPECT_EQ(model.Anchor(), c.expectAnchor);
        EXPECT_EQ(model.Caret(), c.expectCaret);
    }
}

// Plain Enter commits and Esc cancels, from either the key or the character. Enter with Shift or
// Ctrl does not commit, because its line feed arrives afterwards as a character.
TEST(TextEditModelTest, EndingKeysAndWhatReachesDefaultProcessing) {
    TextEditModel model = ModelAt(L"ab", 2, 2);
    EXPECT_TRUE(model.OnKeyDown(VK_RETURN, false, false).commit);
    EXPECT_FALSE(model.OnKeyDown(VK_RETURN, false, true).commit);  // the line feed comes as a character
    EXPECT_FALSE(model.OnKeyDown(VK_RETURN, true, false).commit);
    EXPECT_TRUE(model.OnKeyDown(VK_ESCAPE, false, false).cancel);
    EXPECT_TRUE(model.OnChar(13, false, false).commit);
    EXPECT_TRUE(model.OnChar(27, false, false).cancel);
    // Every key down reports consumed, even a key with no rule.
    EXPECT_TRUE(model.OnKeyDown(VK_F5, false, false).consumed);  // every key is the edit's
    EXPECT_FALSE(model.OnChar(9, false, false).consumed);        // control codes go on to the window
    // Code 10 without Ctrl or Shift is passed on to the window, although with either modifier it
    // inserts a line feed.
    EXPECT_FALSE(model.OnChar(10, false, false).consumed);
    EXPECT_TRUE(model.OnChar(127, false, false).consumed);
    // Commit and cancel results leave the text as it was.
    EXPECT_EQ(model.Text(), L"ab");
}

// Ctrl+C hands the selected text out in copyText and keeps the text. Ctrl+X hands it out as well,
// removes it and sets textChanged.
TEST(TextEditModelTest, ClipboardKeys) {
    TextEditModel model = ModelAt(L"hello world", 0, 5);
    TextEditResult copy = model.OnKeyDown('C', true, false);
    ASSERT_TRUE(copy.copyText.has_value());
    EXPECT_EQ(*copy.copyText, L"hello");
    EXPECT_EQ(model.Text(), L"hello world");

    TextEditResult cut = model.OnKeyDown('X', true, false);
    ASSERT_TRUE(cut.copyText.has_value());
    EXPECT_EQ(*cut.copyText, L"hello");
    EXPECT_TRUE(cut.textChanged);
    EXPECT_EQ(model.Text(), L" world");

    // Nothing selected: Ctrl+C and Ctrl+X leave the clipboard alone.
    EXPECT_FALSE(model.OnKeyDown('C', true, false).copyText.has_value());
    // After the cut the caret sits at 0 with nothing selected, so there is nothing to hand out.
    EXPECT_FALSE(model.OnKeyDown('X', true, false).copyText.has_value());

    // Ctrl+V only asks for the clipboard's text: the selection stays until there is text.
    model.SelectAll();
    const TextEditResult paste = model.OnKeyDown('V', true, false);
    // The caller must now call Paste with the clipboard's text. Until it does, the text and the
    // selection stay as they are.
    EXPECT_TRUE(paste.pasteRequested);
    EXPECT_FALSE(paste.textChanged);
    EXPECT_EQ(model.Text(), L" world");
    EXPECT_TRUE(model.HasSelection());
}

// "[sel]" spans 1..6. It is replaced by "x\ny", three units after normalisation, so the anchor and
// caret both collapse at 1 + 3 = 4.
TEST(TextEditModelTest, PasteReplacesTheSelectionWithLineFeedsOnly) {
    TextEditModel model = ModelAt(L"a[sel]b", 1, 6);
    EXPECT_TRUE(model.Paste(L"x\r\ny").textChanged);
    EXPECT_EQ(model.Text(), L"ax\nyb");
    EXPECT_EQ(model.Caret(), 4u);
    EXPECT_EQ(model.Anchor(), 4u);

    // Clipboard text that is nothing after normalisation keeps the text and the selection.
    TextEditModel kept = ModelAt(L"abc", 0, 3);
    EXPECT_FALSE(kept.Paste(L"").textChanged);
    // "\r\r" normalises to nothing, so it is treated like the empty paste above.
    EXPECT_FALSE(kept.Paste(L"\r\r").textChanged);
    EXPECT_EQ(kept.Text(), L"abc");
    EXPECT_EQ(kept.SelectionStart(), 0u);
    EXPECT_EQ(kept.SelectionEnd(), 3u);
}

// No text grows past the limit: a paste is cut there (never inside a surrogate pair) and says
// so, and typing at the limit changes nothing.
TEST(TextEditModelTest, TheLengthLimitCutsAPasteAndStopsTyping) {
    // Only kMaxTextLength - 2 of the pasted units fit between 'a' and 'b'. The caret ends at 1 +
    // (kMaxTextLength - 2) = kMaxTextLength - 1, and the trailing 'b' is kept.
    TextEditModel model = ModelAt(L"ab", 1, 1);
    const TextEditResult huge = model.Paste(std::wstring(200000, L'w'));
    EXPECT_TRUE(huge.refused);
    EXPECT_EQ(model.Text().size(), kMaxTextLength);
    EXPECT_EQ(model.Text().back(), L'b') << "cut from the paste, not from the text after the caret";
    EXPECT_EQ(model.Caret(), kMaxTextLength - 1);
    // At the limit, both a printable character and a line feed are refused.
    EXPECT_TRUE(model.OnChar(L'x', false, false).refused);
    EXPECT_TRUE(model.OnChar(13, false, true).refused);
    EXPECT_EQ(model.Text().size(), kMaxTextLength);

    // A pasted pair that would straddle the limit stays out whole.
    TextEditModel pair = ModelAt(std::wstring(kMaxTextLength - 1, L'a'), 0, 0);
    // One unit is free, but the pair needs two, so none of it goes in.
    EXPECT_TRUE(pair.Paste(L"\U0001F600").refused);
    EXPECT_EQ(pair.Text().size(), kMaxTextLength - 1);
    // Typed, the high half needs room for the low half that follows.
    EXPECT_TRUE(pair.OnChar(L'\xD83D', false, false).refused);
    EXPECT_EQ(pair.Text().size(), kMaxTextLength - 1);

    // Under the limit nothing is refused.
    TextEditModel small = ModelAt(L"", 0, 0);
    // Neither call here reaches the limit.
    EXPECT_FALSE(small.Paste(L"hello \U0001F600").refused);
    EXPECT_FALSE(small.OnChar(L'!', false, false).refused);
    EXPECT_EQ(small.Text(), L"hello \U0001F600!");
}

// Begin selects the whole text, anchor 0 and caret 8, with the caret shown. ToggleCaretBlink hides
// the caret, and a key move, typed text or a drag shows it again.
TEST(TextEditModelTest, BeginSelectsAllAndTheCaretShowsOnEveryMove) {
    TextEditModel model;
    model.Begin(L"existing");
    EXPECT_EQ(model.Anchor(), 0u);
    EXPECT_EQ(model.Caret(), 8u);
    EXPECT_TRUE(model.IsCaretVisible());

    model.ToggleCaretBlink();
    EXPECT_FALSE(model.IsCaretVisible());
    model.OnKeyDown(VK_LEFT, false, false);
    EXPECT_TRUE(model.IsCaretVisible());

    model.ToggleCaretBlink();
    model.OnChar('x', false, false);
    EXPECT_TRUE(model.IsCaretVisible());

    model.ToggleCaretBlink();
    // DragCaretTo returns whether the caret moved: the first call moves it from 1 to 2, and the
    // repeat finds it already there.
    EXPECT_TRUE(model.DragCaretTo(2));
    EXPECT_TRUE(model.IsCaretVisible());
    EXPECT_FALSE(model.DragCaretTo(2));

    // The plain Left collapsed the whole selection to 0, so 'x' went in front of the text.
    ASSERT_EQ(model.Text(), L"xexisting");
    // "xexisting" holds no space, so the word at 1 is the whole text, 0..9.
    model.SelectWordAt(1);
    EXPECT_EQ(model.Anchor(), 0u);
    EXPECT_EQ(model.Caret(), 9u);
}

}  // namespace
}  // namespace tesselora::editor
