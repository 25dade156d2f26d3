// Helpers shared by the catalogue tests: a scratch folder that is removed at the end, writing a
// file, and collecting the problems a reader reports.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "locale/catalogue_reader.h"

namespace kor::testing {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kw-catalogue-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes to a file below the folder (creating its folders) and gives its path.
    std::string write(const std::string& relative, std::string_view bytes) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

// Collects reported problems; `lines` gives their line numbers in order.
struct IssueLog {
    std::vector<CatalogueIssue> issues;

    CatalogueDiagnostics callback() {
        return [this](const CatalogueIssue& issue) { issues.push_back(issue); };
    }
    std::vector<int> lines() const {
        std::vector<int> result;
        for (const auto& issue : issues) result.push_back(issue.line);
        return result;
    }
};

}  // namespace kor::testing
