/*
 * Reads typed values out of parsed JSON and writes documents in the program's single file layout.
 * When a value has the wrong kind, the readers throw std::invalid_argument naming the expected
 * kind and the kind found.
 */
#include "profiles/json_file.h"

#include <stdexcept>

#include "app/json_numbers.h"

namespace tesselora::profiles {

namespace {

[[noreturn]] void ThrowWrongKind(const char* expected, const nlohmann::json& value) {
    throw std::invalid_argument(std::string("expected ") + expected + ", found " + value.type_name());
}

}  // namespace

int JsonToInt(const nlohmann::json& value) {
    if (!value.is_number()) {
        ThrowWrongKind("a number", value);
    }
    return SaturateToInt(value);
}

float JsonToFloat(const nlohmann::json& value) {
    if (!value.is_number()) {
        ThrowWrongKind("a number", value);
    }
    // Read through double, so integer and floating JSON numbers both reach the float conversion.
    return SaturateToFloat(value.get<double>());
}

int ReadIntField(const nlohmann::json& object, const char* key, int fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : JsonToInt(*found);
}

bool ReadBoolField(const nlohmann::json& object, const char* key, bool fallback) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if (!found->is_boolean()) {
        ThrowWrongKind("true or false", *found);
    }
    return found->get<bool>();
}

std::string ReadStringField(const nlohmann::json& object, const char* key, const std::string& fallback) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if (!found->is_string()) {
        ThrowWrongKind("a text", *found);
    }
    return found->get<std::string>();
}

std::string SerializeJsonFile(const nlohmann::json& document) {
    // A text that somehow holds a broken sequence is written with U+FFFD rather than throwing.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string bytes;
    // Leaves room for one extra CR per 16 characters, an estimate of the line count that avoids
    // most regrowth.
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Only layout line breaks reach this point as a raw LF, because dump writes a line feed
        // inside a string as an escape. Example: '[', LF, '  1', LF, ']' becomes the same text
        // with CR LF at each break.
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    return bytes;
}

}  // namespace tesselora::profiles
