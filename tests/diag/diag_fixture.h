// Shared fixture of the diagnostics tests: a scratch folder for trace files, a host named APP, a
// scripted message-box responder that records every box, an in-memory event log, and all
// process-wide diagnostic state reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/routines.h"
#include "diag/error_record.h"
#include "diag/event_log.h"
#include "diag/host_info.h"
#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/trace_log.h"
#include "platform/automation/error.h"
#include "platform/system/locale_facts.h"

namespace kor::testing {

// ScriptedBoxes records each request in shown and returns the queued answers in order. Once the
// queue is empty, each further box is answered Ok.
class ScriptedBoxes : public MessageBoxService {
  public:
    std::int32_t Show(const MessageBoxRequest& request) override {
        shown.push_back(request);
        if (answers.empty()) return answer::Ok;
        const std::int32_t a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<MessageBoxRequest> shown;
    std::deque<std::int32_t> answers;
};

// One Report call, with source and text copied into owned strings so they outlive the string_view
// arguments.
struct LoggedEvent {
    std::string source;
    std::int16_t type = 0;
    std::int32_t id = 0;
    std::string text;
};

class MemoryEventLog : public EventLogSink {
  public:
    bool Report(std::string_view source, std::int16_t type, std::int32_t id,
                std::string_view text) override {
        // Every report is kept in arrival order and accepted.
        events.push_back({std::string(source), type, id, std::string(text)});
        return true;
    }
    std::vector<LoggedEvent> events;
};

// Reads in binary so \r\n line ends stay as written. A missing file gives an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes byte for byte, with no line-end translation.
inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class DiagTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fixed locale makes formatted texts the same on any machine.
        kw::SetUserLocale("en_US.UTF-8");
        // The process id plus a counter give each test its own folder. remove_all clears anything
        // left under the same name.
        folder_ = std::filesystem::temp_directory_path() /
                  ("kor_diag_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // State left by an earlier test is cleared before this test's host, trace folder and
        // services are installed.
        ResetAll();
        HostInfo host;
        host.exeName = "APP";
        host.folder = folder_.string();
        host.major = 4;
        host.minor = 1;
        host.revision = 7;
        host.title = "APP Title";
        host.productName = "Keelwise";
        SetHostInfo(host);
        SetTraceLogFolder(folder_.string());
        boxes = std::make_shared<ScriptedBoxes>();
        events = std::make_shared<MemoryEventLog>();
        SetMessageBoxService(boxes);
        SetEventLogSink(events);
        // Forces the NT check true for every test. TearDown passes nullopt to lift the override.
        KOR_SetWinNTOverride(true);
    }

    void TearDown() override {
        // The reset runs before the services are detached and the folder is removed, so no
        // process-wide state outlives the test.
        ResetAll();
        SetMessageBoxService(nullptr);
        SetEventLogSink(nullptr);
        KOR_SetWinNTOverride(std::nullopt);
        ResetHostInfo();
        std::filesystem::remove_all(folder_);
    }

    // Shared by SetUp and TearDown. KOR_ErrClear(true) clears the platform's current error as well
    // as the record.
    static void ResetAll() {
        ResetTraceForTesting();
        ResetRoutineStackForTesting();
        KOR_ErrClear(true);
        kw::SetLastDllError(0);
        SetUnattended(false);
        SetMessageBoxHooks({});
    }

    std::filesystem::path folder() const { return folder_; }
    // The trace file as it stands, with the lines gathered so far written out first.
    std::string TraceText() const {
        // Flushing first makes buffered lines appear in the file read back.
        KOR_TraceFlush();
        return ReadFile(KOR_TraceFilePath());
    }

    std::shared_ptr<ScriptedBoxes> boxes;
    std::shared_ptr<MemoryEventLog> events;

  private:
    std::filesystem::path folder_;
    // Shared by every fixture in the process and only ever grows, so folder names never repeat
    // within a run.
    static inline int counter_ = 0;
};

}  // namespace kor::testing
