/*
 * Keeps an edited text with its caret, anchor and caret blink state, and turns key presses, typed
 * characters, pastes and mouse placements into changes of them. Free functions find word and line
 * edges by scanning for iswspace whitespace or line feeds; the model's methods call them and
 * report what happened in a TextEditResult for the window to act on. Every change goes through
 * Insert, DeleteSelectedRange or an erase followed by MoveCaret, which clamps the caret and
 * collapses or keeps the anchor. Ctrl+Backspace is split between OnKeyDown and OnChar, so both
 * must stay in step.
 */
#include "editor/text_edit_model.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace tesselora::editor {

namespace {

bool IsSpace(wchar_t c) {
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

// UTF-16 surrogate ranges: a high unit D800–DBFF precedes a low unit DC00–DFFF in a pair.
bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

constexpr wchar_t kLineFeed = L'\n';

}  // namespace

size_t FindWordStart(const std::wstring& text, size_t pos) {
    if (pos == 0 || text.empty()) {
        return 0;
    }
    // Clamped so a position past the end scans from the end. Example: in "ab  cd" from 4 it skips
    // the spaces at 3 and 2, then "ab", giving 0; from 6 it gives 4.
    size_t i = std::min(pos, text.size());
    while (i > 0 && IsSpace(text[i - 1])) {
        --i;
    }
    while (i > 0 && !IsSpace(text[i - 1])) {
        --i;
    }
    return i;
}

size_t FindWordEnd(const std::wstring& text, size_t pos) {
    if (text.empty() || pos >= text.size()) {
        return text.size();
    }
    // Example: in "ab  cd" from 0 it passes "ab" to 2, then the spaces to 4, the start of "cd".
    size_t i = pos;
    while (i < text.size() && !IsSpace(text[i])) {
        ++i;
    }
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    return i;
}

size_t FindLineStart(const std::wstring& text, size_t pos) {
    if (pos == 0 || text.empty()) {
        return 0;
    }
    size_t i = std::min(pos, text.size());
    while (i > 0 && text[i - 1] != kLineFeed) {
        --i;
    }
    return i;
}

size_t FindLineEnd(const std::wstring& text, size_t pos) {
    if (text.empty() || pos >= text.size()) {
        return text.size();
    }
    size_t i = pos;
    while (i < text.size() && text[i] != kLineFeed) {
        ++i;
    }
    return i;
}

TextRange WordRangeAt(const std::wstring& text, size_t pos) {
    TextRange range;
    // No early return: an empty text or past-the-end pos is clamped and both loops stop at once.
    // Example: in "ab cd" pos 2 gives [0,2) and pos 3 gives [3,5); a pos between two spaces gives
    // an empty range.
    range.start = std::min(pos, text.size());
    range.end = range.start;
    while (range.start > 0 && !IsSpace(text[range.start - 1])) {
        --range.start;
    }
    while (range.end < text.size() && !IsSpace(text[range.end])) {
        ++range.end;
    }
    return range;
}

std::wstring NormalizePastedText(const std::wstring& clipboardText) {
    std::wstring result;
    result.reserve(clipboardText.size());
    for (wchar_t c : clipboardText) {
        if (c != L'\r') {
            result.push_back(c);
        }
    }
    return result;
}

// ---- TextEditModel ---------------------------------------------------------------------------

void TextEditModel::Begin(const std::wstring& text) {
    m_text = text;
    m_caret = m_text.size();
    m_anchor = 0;
    m_caretVisible = true;
}

void TextEditModel::Clear() {
    m_text.clear();
    m_caret = 0;
    m_anchor = 0;
    m_caretVisible = true;
}

std::wstring TextEditModel::SelectedText() const {
    return m_text.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

size_t TextEditModel::PreviousPosition(size_t pos) const {
    if (pos == 0) {
        return 0;
    }
    size_t previous = pos - 1;
    // Steps back over both units when pos sits just after a full pair: with a pair at 0 and 1, pos
    // 2 gives 0. A lone low surrogate is stepped over alone.
    if (previous > 0 && IsLowSurrogate(m_text[previous]) && IsHighSurrogate(m_text[previous - 1])) {
        --previous;
    }
    return previous;
}

size_t TextEditModel::NextPosition(size_t pos) const {
    if (pos >= m_text.size()) {
        return m_text.size();
    }
    size_t next = pos + 1;
    // The mirror step: with a pair at 0 and 1, pos 0 gives 2.
    if (next < m_text.size() && IsHighSurrogate(m_text[pos]) && IsLowSurrogate(m_text[next])) {
        ++next;
    }
    return next;
}

void TextEditModel::MoveCaret(size_t pos, bool extend) {
    m_caret = std::min(pos, m_text.size());
    if (!extend) {
        m_anchor = m_caret;
    }
    m_caretVisible = true;
}

bool TextEditModel::Insert(const std::wstring& text) {
    // Zero rather than a wrapped size when Begin was given a text already over the limit.
    const size_t room = m_text.size() < kMaxTextLength ? kMaxTextLength - m_text.size() : 0;
    size_t kept = std::min(text.size(), room);
    // Never half of a surrogate pair: a typed high half needs room for the low half to come.
    if (kept > 0 && IsHighSurrogate(text[kept - 1]) && (kept < text.size() || (text.size() == 1 && room < 2))) {
        --kept;
    }
    // Inserts only the first kept units; the anchor then collapses onto the caret past them.
    m_text.insert(m_caret, text, 0, kept);
    m_caret += kept;
    m_anchor = m_caret;
    m_caretVisible = true;
    return kept == text.size();
}

bool TextEditModel::DeleteSelectedRange() {
    if (!HasSelection()) {
        return false;
    }
    const size_t start = SelectionStart();
    m_text.erase(start, SelectionEnd() - start);
    m_caret = start;
    m_anchor = start;
    m_caretVisible = true;
    return true;
}

void TextEditModel::PlaceCaret(size_t pos, bool extend) {
    MoveCaret(pos, extend);
}

bool TextEditModel::DragCaretTo(size_t pos) {
    pos = std::min(pos, m_text.size());
    if (pos == m_caret) {
        return false;
    }
    MoveCaret(pos, true);
    return true;
}

void TextEditModel::SelectWordAt(size_t pos) {
    // The anchor takes the word's start and the caret its end, so Shift with the arrow keys then
    // moves the end.
    const TextRange word = WordRangeAt(m_text, pos);
    m_anchor = word.start;
    m_caret = word.end;
    m_caretVisible = true;
}

void TextEditModel::SelectAll() {
    m_anchor = 0;
    m_caret = m_text.size();
    m_caretVisible = true;
}

TextEditResult TextEditModel::OnKeyDown(unsigned virtualKey, bool ctrl, bool shift) {
    TextEditResult result;
    switch (virtualKey) {
    case 'A':
        if (ctrl) {
            SelectAll();
            result.caretChanged = true;
        }
        break;
    case 'C':
        if (ctrl && HasSelection()) {
            result.copyText = SelectedText();
        }
        break;
    case 'X':
        if (ctrl && HasSelection()) {
            result.copyText = SelectedText();
            DeleteSelectedRange();
            result.textChanged = true;
        }
        break;
    case 'V':
        // The selection goes only once there is text to put in its place (Paste).
        if (ctrl) {
            result.pasteRequested = true;
        }
        break;
    case VK_BACK:
        // Plain Backspace comes as a character; the key press handles only the word delete.
        if (ctrl) {
            if (DeleteSelectedRange()) {
                result.textChanged = true;
            } else if (m_caret > 0) {
                // Deletes back to the start of the word before the caret, with any whitespace
                // after it: in "ab cd" caret 5 removes "cd", caret 3 removes "ab ".
                const size_t start = FindWordStart(m_text, m_caret);
                m_text.erase(start, m_caret - start);
                MoveCaret(start, false);
                result.textChanged = true;
            }
        }
        break;
    case VK_DELETE:
        if (DeleteSelectedRange()) {
            result.textChanged = true;
        } else if (m_caret < m_text.size()) {
            // Plain Delete removes one character, a whole pair when the caret precedes one;
            // Ctrl+Delete removes up to the next word's start.
            const size_t end = ctrl ? FindWordEnd(m_text, m_caret) : NextPosition(m_caret);
            m_text.erase(m_caret, end - m_caret);
            // The caret stays; this re-collapses the anchor and shows the caret.
            MoveCaret(m_caret, false);
            result.textChanged = true;
        }
        break;
    case VK_LEFT:
    case VK_RIGHT: {
        // By word with Ctrl; without Shift a selection collapses to its near edge; else one
        // character. Shift keeps the anchor, so the selection grows or shrinks.
        const bool forward = virtualKey == VK_RIGHT;
        size_t target = m_caret;
        if (ctrl) {
            target = forward ? FindWordEnd(m_text, m_caret) : FindWordStart(m_text, m_caret);
        } else if (!shift && HasSelection()) {
            target = forward ? SelectionEnd() : SelectionStart();
        } else {
            target = forward ? NextPosition(m_caret) : PreviousPosition(m_caret);
        }
        MoveCaret(target, shift);
        result.caretChanged = true;
        break;
    }
    case VK_HOME:
        // Home and End stop at the current line's edges; with Ctrl at the text's ends.
        MoveCaret(ctrl ? 0 : FindLineStart(m_text, m_caret), shift);
        result.caretChanged = true;
        break;
    case VK_END:
        MoveCaret(ctrl ? m_text.size() : FindLineEnd(m_text, m_caret), shift);
        result.caretChanged = true;
        break;
    case VK_ESCAPE:
        result.cancel = true;
        break;
    case VK_RETURN:
        // With Shift or Ctrl the line feed comes with the character message.
        if (!ctrl && !shift) {
            result.commit = true;
        }
        break;
    default:
        break;
    }
    return result;
}

TextEditResult TextEditModel::OnChar(wchar_t code, bool ctrl, bool shift) {
    TextEditResult result;
    switch (code) {
    case 8:
        // With Ctrl the key press has already deleted the word (Wine sends 8 for it).
        if (!ctrl) {
            if (DeleteSelectedRange()) {
                result.textChanged = true;
            } else if (m_caret > 0 && !m_text.empty()) {
                const size_t start = PreviousPosition(m_caret);
                m_text.erase(start, m_caret - start);
                MoveCaret(start, false);
                result.textChanged = true;
            }
        }
        return result;
    case 127:
        // Windows sends DEL for Ctrl+Backspace: the key press has acted, and DEL is never text.
        return result;
    case 27:
        result.cancel = true;
        return result;
    case 10:
    case 13:
        // Shift+Enter gives 13 and Ctrl+Enter 10: both start a new line.
        if (shift || ctrl) {
            // Enter with a modifier replaces the selection with a line feed, refused at the length
            // limit.
            DeleteSelectedRange();
            result.refused = !Insert(std::wstring(1, kLineFeed));
            result.textChanged = true;
        } else if (code == 13) {
            result.commit = true;
        } else {
            result.consumed = false;
        }
        return result;
    default:
        break;
    }
    // Tab and other control codes reach here unhandled and are not inserted.
    if (code < 32) {
        result.consumed = false;
        return result;
    }
    // The selection goes before Insert, so its length counts as room; textChanged is set even when
    // Insert refuses, since the deletion may already have changed the text.
    DeleteSelectedRange();
    result.refused = !Insert(std::wstring(1, code));
    result.textChanged = true;
    return result;
}

TextEditResult TextEditModel::Paste(const std::wstring& clipboardText) {
    TextEditResult result;
    const std::wstring text = NormalizePastedText(clipboardText);
    // Checked after normalisation, so clipboard text of only carriage returns leaves the selection
    // in place.
    if (text.empty()) {
        return result;
    }
    DeleteSelectedRange();
    result.refused = !Insert(text);  // cut at the length limit
    result.textChanged = true;
    return result;
}

}  // namespace tesselora::editor
