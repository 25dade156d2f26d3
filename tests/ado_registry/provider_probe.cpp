// Opens a connection with the connection string given and reports, on standard output, how that
// went and which files the process has mapped afterwards:
//
//   opened <DBMS Name>                   or   error <number> <description>
//   mapped <absolute path>               one line per file mapped (from /proc/self/maps)
//
//   ado_provider_probe CONNECTION-STRING
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "platform/ado/connection.h"
#include "platform/automation/error.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ado_provider_probe CONNECTION-STRING\n");
        return 2;
    }
    kw::ado::Connection connection;
    try {
        connection.Open(argv[1]);
        std::printf("opened %s\n",
                    connection.Properties().Item("DBMS Name").Value().toString().c_str());
    } catch (const kw::AutomationError& e) {
        std::printf("error %d %s\n", e.number(), e.description().c_str());
    }
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos) files.insert(line.substr(slash));
    }
    for (const auto& file : files) std::printf("mapped %s\n", file.c_str());
    return 0;
}
