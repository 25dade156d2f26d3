// Writes the seeds of fuzz_exe_image into the folder given: crafted MZ, NE and PE files (with and
// without version resources, 32-bit and 64-bit), ELF files (some with the product's version
// record among their notes) and a package status text, made by the same builders the tests use.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileinfo/exe_samples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_exe_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    exe_samples::Version version;
    version.flags = 3;
    version.type = 3;
    version.subtype = 4;
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"mz", exe_samples::MzOnly()},
        {"ne", exe_samples::Ne(3, 10)},
        {"ne-version", exe_samples::Ne(3, 10, version)},
        {"pe-console", exe_samples::Pe(3, 4, 0)},
        {"pe-gui-version", exe_samples::Pe(2, 4, 0, version)},
        {"pe64-gui-version", exe_samples::Pe(2, 6, 0, version, true)},
        {"elf64-library", exe_samples::Elf(3, "libdemo.so.3.2")},
        {"elf64-pie", exe_samples::Elf(3, "", true)},
        {"elf32-library", exe_samples::Elf(3, "libold.so.1", false, false)},
        {"elf64-record", exe_samples::Elf(3, "libours.so.4", false, true,
                                          exe_samples::GnuBuildIdNote() +
                                              exe_samples::BuildRecordNote("4.1.0", "abc"))},
        {"elf32-record",
         exe_samples::Elf(3, "", true, false,
                          exe_samples::BuildRecordNote("4.1.0", "v4.1-2-gabc-dirty"))},
        {"elf64-record-aligned-8",
         exe_samples::Elf(3, "", true, true,
                          exe_samples::Note("GNU", 5, std::string(16, '\1'), 8) +
                              exe_samples::BuildRecordNote("4.1.0", "abc"),
                          8)},
        {"dpkg-status",
         "Package: libdemo1\nStatus: install ok installed\nArchitecture: amd64\n"
         "Version: 1:3.2-4\nDescription: demo\n more\n\nPackage: gone\n"
         "Status: deinstall ok config-files\nVersion: 1.0\n"},
    };
    for (const auto& seed : seeds) {
        std::ofstream out(folder / seed.name, std::ios::binary);
        out << seed.bytes;
        if (!out) {
            std::fprintf(stderr, "write_exe_seeds: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
