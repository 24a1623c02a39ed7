#include "profiles/json_file.h"

#include <windows.h>

#include <fstream>
#include <sstream>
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
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    return bytes;
}

bool ReplaceFileContents(const std::filesystem::path& file, const std::string& bytes) {
    if (file.empty()) {
        return false;
    }
    std::filesystem::path temporary = file;
    temporary += L".tmp";
    try {
        if (file.has_parent_path()) {
            std::error_code ignored;
            std::filesystem::create_directories(file.parent_path(), ignored);
        }
        {
            std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
            if (!stream) {
                return false;
            }
            stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            stream.close();
            if (stream.fail()) {
                DeleteFileW(temporary.c_str());
                return false;
            }
        }
        if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temporary.c_str());
            return false;
        }
        return true;
    } catch (...) {
        DeleteFileW(temporary.c_str());
        return false;
    }
}

bool ReadFileBytes(const std::filesystem::path& file, std::string& bytes) {
    try {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            return false;
        }
        std::ostringstream text;
        text << stream.rdbuf();
        if (stream.bad()) {
            return false;
        }
        bytes = text.str();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tesselora::profiles
