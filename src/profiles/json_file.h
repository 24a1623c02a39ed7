#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tesselora::profiles {

// A JSON number held inside the type's range (see app/json_numbers.h). Anything that is not a
// number (text, null, a truth value, which the library would quietly take as 1) throws.
int JsonToInt(const nlohmann::json& value);
float JsonToFloat(const nlohmann::json& value);

// `object[key]` read by the functions above, or `fallback` when the key is missing. Strings and
// truth values must have exactly their kind; a value of another kind throws.
int ReadIntField(const nlohmann::json& object, const char* key, int fallback);
bool ReadBoolField(const nlohmann::json& object, const char* key, bool fallback);
std::string ReadStringField(const nlohmann::json& object, const char* key, const std::string& fallback);

// The form every JSON file of the program takes: 2-space indent, sorted keys, raw UTF-8, CR LF
// line ends, no line end after the last bracket.
std::string SerializeJsonFile(const nlohmann::json& document);

}  // namespace tesselora::profiles
