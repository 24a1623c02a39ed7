/*
 * Reads settings JSON that users may have edited, and writes it back. ParseUserJson finds a
 * byte-order mark, or guesses UTF-16 from a zero byte, and turns everything into UTF-8. It
 * replaces broken sequences, then parses one value, reporting repairs and trailing text. The field
 * readers look keys up only in objects and give the fallback for absent keys or wrong kinds.
 * Numbers are saturated to the target type.
 */
#include "app/json_fields.h"

#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace tesselora::core {

namespace {

// Gives null for a missing key and for any value that is not an object, so callers may pass any
// array entry unchecked.
const nlohmann::json* FindField(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool HasKind(const nlohmann::json& value, JsonKind kind) {
    switch (kind) {
        case JsonKind::Number: return value.is_number();
        case JsonKind::Bool: return value.is_boolean();
        case JsonKind::String: return value.is_string();
    }
    return false;
}

// Measures first, then converts into a buffer of that size. A failed measurement (zero) gives an
// empty string.
std::string WideToUtf8(const wchar_t* text, int length) {
    if (length <= 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    }
    return utf8;
}

// UTF-16 bytes (little- or big-endian) as UTF-8; an odd last byte is dropped.
// UTF-16 bytes as UTF-8; `repaired` is set when an odd last byte or a lone surrogate had to go.
std::string Utf16BytesToUtf8(const std::string& bytes, size_t start, bool bigEndian, bool& repaired) {
    std::wstring wide;
    wide.reserve((bytes.size() - start) / 2);
    // Takes pairs of bytes from `start`, and the loop condition skips an odd last byte. For
    // example, 0x00 0x41 gives 0x0041 big-endian and 0x4100 little-endian.
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        wide += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    // The strict measuring pass fails on an unpaired surrogate. Only the flag records this,
    // because the conversion below runs without that strictness.
    if ((bytes.size() - start) % 2 != 0 ||
        (!wide.empty() && wide.size() <= INT_MAX &&
         WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                             nullptr, nullptr) == 0)) {
        repaired = true;
    }
    return WideToUtf8(wide.data(), static_cast<int>(wide.size()));
}

// Broken UTF-8 sequences replaced by U+FFFD; the text unchanged when it is valid.
std::string RepairUtf8(const std::string& text, bool& repaired) {
    // The strict measurement returns zero on any invalid sequence. A positive count means the text
    // is valid and is returned unchanged.
    if (text.empty() || text.size() > INT_MAX ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) >
            0) {
        return text;
    }
    repaired = true;
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    }
    return WideToUtf8(wide.data(), static_cast<int>(wide.size()));
}

}  // namespace

// NaN becomes 0, and values beyond the float range, infinities included, become ±FLT_MAX. For
// example, 1e300 gives FLT_MAX.
float SaturateToFloat(double value) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

std::optional<int> JsonAsInt(const nlohmann::json& value) {
    // Unsigned is tested first because an unsigned value also counts as an integer, and reading
    // one above INT64_MAX as int64 would turn it negative.
    if (value.is_number_unsigned()) {
        return static_cast<int>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT_MAX));
    }
    if (value.is_number_integer()) {
        return static_cast<int>(std::clamp<std::int64_t>(value.get<std::int64_t>(), INT_MIN, INT_MAX));
    }
    // Floats are truncated toward zero and then clamped. So 2.9 gives 2, -2.9 gives -2 and 1e20
    // gives INT_MAX, while NaN and non-numbers give nothing.
    if (!value.is_number_float() || std::isnan(value.get<double>())) {
        return std::nullopt;
    }
    return static_cast<int>(
        std::clamp(std::trunc(value.get<double>()), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

std::optional<float> JsonAsFloat(const nlohmann::json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    return SaturateToFloat(value.get<double>());
}

// Any kind of number is accepted. A present key holding a string or bool gives the fallback.
int ReadIntField(const nlohmann::json& object, const char* key, int fallback) {
    const nlohmann::json* value = FindField(object, key);
    return value ? JsonAsInt(*value).value_or(fallback) : fallback;
}

// The fallback is clamped as well, so the result stays in range even when the key is missing.
int ReadIntField(const nlohmann::json& object, const char* key, int fallback, int minimum, int maximum) {
    return std::clamp(ReadIntField(object, key, fallback), minimum, maximum);
}

float ReadFloatField(const nlohmann::json& object, const char* key, float fallback) {
    const nlohmann::json* value = FindField(object, key);
    return value ? JsonAsFloat(*value).value_or(fallback) : fallback;
}

// Only a real boolean counts: 0, 1 or "true" give the fallback.
bool ReadBoolField(const nlohmann::json& object, const char* key, bool fallback) {
    const nlohmann::json* value = FindFieldOfKind(object, key, JsonKind::Bool);
    return value ? value->get<bool>() : fallback;
}

std::string ReadStringField(const nlohmann::json& object, const char* key, const std::string& fallback) {
    const nlohmann::json* value = FindFieldOfKind(object, key, JsonKind::String);
    return value ? value->get_ref<const std::string&>() : fallback;
}

const nlohmann::json* FindFieldOfKind(const nlohmann::json& object, const char* key, JsonKind kind) {
    const nlohmann::json* value = FindField(object, key);
    return value && HasKind(*value, kind) ? value : nullptr;
}

// Missing keys pass. A present key of the wrong kind throws, naming the key.
void RequireFieldKinds(const nlohmann::json& object, std::span<const JsonField> fields) {
    for (const JsonField& field : fields) {
        const nlohmann::json* value = FindField(object, field.key);
        if (value && !HasKind(*value, field.kind)) {
            throw std::invalid_argument(std::string("key of the wrong kind: ") + field.key);
        }
    }
}

// The replace handler substitutes invalid UTF-8 in strings instead of throwing. String contents
// have their newlines escaped, so every raw LF comes from indentation and gets a CR before it.
std::string SerializeJsonText(const nlohmann::json& document, int indent) {
    const std::string text = document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    return bytes;
}

std::optional<nlohmann::json> ParseUserJson(const std::string& bytes, bool* repaired, bool* trailingText) {
    bool changed = false;
    std::string text;
    const auto byteAt = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        text = Utf16BytesToUtf8(bytes, 2, false, changed);
    } else if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        text = Utf16BytesToUtf8(bytes, 2, true, changed);
    } else if (bytes.size() >= 2 && byteAt(0) != 0 && byteAt(1) == 0) {
        text = Utf16BytesToUtf8(bytes, 0, false, changed);  // an editor's "Unicode" without a mark
    } else if (bytes.size() >= 2 && byteAt(0) == 0 && byteAt(1) != 0) {
        text = Utf16BytesToUtf8(bytes, 0, true, changed);
    } else if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    // Runs on every branch, so `changed` ends true if either the UTF-16 step or this step replaced
    // anything.
    text = RepairUtf8(text, changed);
    if (repaired) {
        *repaired = changed;
    }
    // Any parse error, an empty text included, gives nullopt.
    try {
        // One value is read; text after it is not looked at, as a stream read would do.
        std::istringstream stream(text);
        nlohmann::json json;
        stream >> json;
        if (trailingText) {
            // Whitespace after the value is allowed. Only a further visible character counts as
            // trailing text.
            stream >> std::ws;
            *trailingText = stream.peek() != std::char_traits<char>::eof();
        }
        return json;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tesselora::core
