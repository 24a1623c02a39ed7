#pragma once

#include <string>

namespace tesselora {

// The switches of the program's command line.
struct CommandLineOptions {
    bool silent = false;       // "--silent", "-silent", "/silent": no launcher at start
    bool capture = false;      // "--capture", "-capture", "/capture": a region capture right after start
    std::wstring language;     // "--lang" / "-lang", blanks or '=', then one of the offered languages
};

// Reads the switches from the arguments (without the program's own path). A switch counts only
// as a whole blank-separated word, spelled exactly; a language value that is not one of the
// offered languages is left out (the value then stays a word of its own, so "--lang --capture"
// still captures).
CommandLineOptions ParseCommandLine(const std::wstring& arguments);

// The arguments of a whole process command line: the program token (quoted or not) and the
// blanks after it removed, as the system's own parsing does.
std::wstring StripProgramName(const std::wstring& commandLine);

}  // namespace tesselora
