#pragma once

#include <string>

namespace tesselora {

// The switches of the program's command line.
struct CommandLineOptions {
    bool silent = false;       // "--silent", "-silent", "/silent": no launcher at start
    bool capture = false;      // "--capture", "-capture", "/capture": a region capture right after start
    std::wstring language;     // "--lang" / "-lang", blanks or '=', then at most 31 characters
};

// Reads the switches from the arguments (without the program's own path). Every switch is a
// case-sensitive substring anywhere in the line, so it is also found inside a longer word.
CommandLineOptions ParseCommandLine(const std::wstring& arguments);

// The arguments of a whole process command line: the program token (quoted or not) and the
// blanks after it removed, as the system's own parsing does.
std::wstring StripProgramName(const std::wstring& commandLine);

}  // namespace tesselora
