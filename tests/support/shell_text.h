// Texts for commands run through the shell, and files read whole, for tests that run programs.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kwtest {

// The text in single quotes for the shell, quotes inside it escaped.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) {
        if (ch == '\'') {
            quoted += "'\\''";
        } else {
            quoted += ch;
        }
    }
    return quoted + "'";
}

inline std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kwtest
