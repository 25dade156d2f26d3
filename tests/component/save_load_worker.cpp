// One process of the saving load test: an administrator who opens the options (reads them), changes
// one database item and the priority list, and saves, SAVES times over, through the component (not
// the window). Every save is written to OUTPUT as one line:
//   <worker> <save> <outcome> <milliseconds> <item> <value> <priorities>
// outcome: "saved", "conflict" (the user was told that another user changed what was saved:
// message 1281 alone) or "internal" (anything else the user was shown; its texts go to stderr).
// <priorities> is the number of priorities the save wrote; their names start with "w<worker>s<save>".
//   save_worker CONNECTION WORKER SAVES OUTPUT FOLDER
// FOLDER holds the worker's own registry hives and system configuration folder. The catalogue is
// read from KEELWISE_SOURCE_DIR/data/KORInit.nls.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component/option_catalogue.h"
#include "component/option_catalogue_read.h"
#include "component/option_samples.h"
#include "component/save_changes.h"
#include "component/sync_options.h"
#include "db/ado_utility.h"
#include "diag/message_box.h"
#include "locale/catalogue.h"
#include "platform/automation/error.h"

namespace {

// Remembers the texts of the boxes shown.
class RecordedBoxes : public kor::MessageBoxService {
  public:
    std::int32_t Show(const kor::MessageBoxRequest& request) override {
        shown.push_back(request.text);
        return kor::answer::Ok;
    }
    std::vector<std::string> shown;
};

// The database item a worker changes: the n-th value written is 1 + n % limit.
struct ChangedItem {
    const char* name;
    std::int32_t limit;
    void (*set)(kor::OptionRecord&, std::int32_t);
};
constexpr ChangedItem kItems[] = {
    {"MaxJobs", 60, [](kor::OptionRecord& r, std::int32_t v) { r.MaxJobs = v; }},
    {"PurgeLogInterval", 90, [](kor::OptionRecord& r, std::int32_t v) { r.PurgeLogInterval = v; }},
    {"AlertThreshold", 99,
     [](kor::OptionRecord& r, std::int32_t v) { r.AlertThreshold = static_cast<std::int16_t>(v); }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: save_worker CONNECTION WORKER SAVES OUTPUT FOLDER\n");
        return 2;
    }
    const int worker = std::atoi(argv[2]);
    const int saves = std::atoi(argv[3]);
    const std::filesystem::path folder = argv[5];
    std::filesystem::create_directories(folder / "registry");
    std::filesystem::create_directories(folder / "xdg");
    ::setenv("KEELWISE_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (folder / "xdg").c_str(), 1);
    if (const char* source = std::getenv("KEELWISE_SOURCE_DIR"))
        kor::CatalogPath() = std::string(source) + "/data/KORInit.nls";
    kor::LoadComponentMessages();
    kor::SetProductProgramFolderForTesting((folder / "programs").string());
    auto boxes = std::make_shared<RecordedBoxes>();
    kor::SetMessageBoxService(boxes);

    auto database = std::make_shared<kor::KORAdoUtility>();
    std::string message;
    if (database->AdoConnect("", "", argv[1], kw::ado::adPromptNever,
                             kw::ado::adOptionUnspecified, nullptr, &message) != 0) {
        std::fprintf(stderr, "save_worker %d: cannot connect: %s\n", worker, message.c_str());
        return 3;
    }
    kor::SetSharedDatabase(database);
    std::ofstream out(argv[4]);
    const std::string conflictStart = kor::KOR_Message(1281).substr(0, 20);
    const ChangedItem& item = kItems[static_cast<std::size_t>(worker) % std::size(kItems)];
    for (int save = 0; save < saves; ++save) {
        kor::OptionsState state;
        kor::ReadProperties(state, *database, true);
        const std::int32_t value = 1 + (worker * saves + save) % item.limit;
        item.set(state.EditedOptions, value);
        const std::string tag = "w" + std::to_string(worker) + "s" + std::to_string(save);
        const int count = 1 + save % 3;
        state.EditedOptions.Priorities.clear();
        for (int p = 1; p <= count; ++p)
            state.EditedOptions.Priorities.push_back(
                kor::testing::SamplePriority(p, tag + "p" + std::to_string(p)));
        state.EditedOptions.PriorityCount = count;

        boxes->shown.clear();
        const auto started = std::chrono::steady_clock::now();
        bool saved = false;
        try {
            saved = kor::StoreEditedOptions(state, *database);
        } catch (const std::exception& e) {
            boxes->shown.push_back(std::string("raised: ") + e.what());
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        std::string outcome = "internal";
        if (saved && boxes->shown.empty()) {
            outcome = "saved";
        } else if (!saved && boxes->shown.size() == 1 &&
                   boxes->shown[0].rfind(conflictStart, 0) == 0) {
            outcome = "conflict";
        } else {
            for (const std::string& text : boxes->shown)
                std::fprintf(stderr, "save_worker %d save %d: %s\n", worker, save, text.c_str());
        }
        out << worker << " " << save << " " << outcome << " " << ms << " " << item.name << " "
            << value << " " << (outcome == "saved" ? count : 0) << "\n";
    }
    kor::SetSharedDatabase(nullptr);
    return out ? 0 : 1;
}
