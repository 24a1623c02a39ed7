#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

// The one family of readers for the program's JSON files (config.json, profiles.json, the
// project file's annotation layers, history.json), with one rule set:
// - a missing key, or a key whose value is of the wrong kind, takes the caller's default;
// - numbers saturate to the target's range (the library's own conversions turn 1e30 into
//   garbage), integers drop the fraction;
// - text is taken only from a JSON string, truth values only from true/false.
// A file that rejects a record with a wrongly typed key says so with RequireFieldKinds.
namespace tesselora::core {

// A double as a float held inside the finite float range (an infinite value would be written
// back as null and make the file unreadable); NaN becomes 0.
float SaturateToFloat(double value);

// A JSON number as a 32-bit integer (fraction dropped, values beyond the range held at its
// ends); nothing for anything that is not a number, or NaN.
std::optional<int> JsonAsInt(const nlohmann::json& value);
// A JSON number as a float as SaturateToFloat gives it; nothing for anything else.
std::optional<float> JsonAsFloat(const nlohmann::json& value);

// `object[key]` by the rules above; `fallback` when `object` is not an object, the key is missing
// or its value has another kind.
int ReadIntField(const nlohmann::json& object, const char* key, int fallback);
// The same, then held inside [minimum, maximum].
int ReadIntField(const nlohmann::json& object, const char* key, int fallback, int minimum, int maximum);
float ReadFloatField(const nlohmann::json& object, const char* key, float fallback);
bool ReadBoolField(const nlohmann::json& object, const char* key, bool fallback);
std::string ReadStringField(const nlohmann::json& object, const char* key, const std::string& fallback);

enum class JsonKind { Number, Bool, String };

struct JsonField {
    const char* key;
    JsonKind kind;
};

// `object[key]` when `object` is an object holding the key with a value of that kind; null
// otherwise (for readers that convert the value further, such as UTF-8 into wide text).
const nlohmann::json* FindFieldOfKind(const nlohmann::json& object, const char* key, JsonKind kind);

// Throws std::invalid_argument, naming the key, when `object` holds a key of `fields` with a value
// of another kind: for files that refuse such a record whole instead of defaulting the key.
void RequireFieldKinds(const nlohmann::json& object, std::span<const JsonField> fields);

// The text form of every JSON file the program writes: raw UTF-8 (a broken sequence becomes
// U+FFFD rather than failing), `indent` blanks per level, keys sorted, CR LF line ends, no line
// end after the last bracket.
std::string SerializeJsonText(const nlohmann::json& document, int indent);

// A JSON document from a user file's bytes, taken sensibly: a UTF-8 byte-order mark is skipped,
// UTF-16 (with a byte-order mark, or ASCII text with every other byte zero) is converted, and
// broken UTF-8 or UTF-16 sequences become U+FFFD, so one bad character costs one value, not the
// file. `repaired` tells whether a character had to be replaced (a conversion alone loses
// nothing and does not count). One value is read; `trailingText` tells whether anything but
// blanks follows it (a second object, notes), which a rewrite of the file would lose. Nothing
// when the text does not start with a value.
std::optional<nlohmann::json> ParseUserJson(const std::string& bytes, bool* repaired = nullptr,
                                            bool* trailingText = nullptr);

}  // namespace tesselora::core
