// Starting the alert tool: a stub program in place of the tool records the arguments it gets, so
// the tests see that the credentials arrive only enciphered and the connection string without
// them; a missing tool writes its job-log event; the window is disabled while the tool runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/routines.h"
#include "common/job_log.h"
#include "component/alert_tool.h"
#include "db/ado_utility.h"
#include "db/string_cipher.h"
#include "locale/catalogue.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/form.h"
#include "ui/options_window_fixture.h"
#include "ui/window_services.h"

namespace kor::testing {
namespace {

// Fixture for the alert tool. Each test gets a database utility bound to the fixture's connection
// and a common-files folder that the registry points to. It also gets an empty job log, unattended
// mode and window services, so the helpers below read from that folder and that log.
class AlertToolTest : public OptionsWindowTest {
  protected:
    void SetUp() override {
        OptionsWindowTest::SetUp();
        // Messages are loaded so that KOR_Message(1056) in the missing-tool test has text to
        // compare the logged description with.
        KOR_LoadMessages();
        ResetJobLogForTesting();
        SetUnattended(true);
        // Waits keep the window's events flowing, as in the options window.
        InstallWindowServices();
        // The utility is shared as the program's database, so RunAlertTool and AlertToolArguments
        // take credentials and the connection string from this object and the tests can set them.
        db_ = std::make_shared<KORAdoUtility>();
        db_->SetADOConnection(connection_);
        SetSharedDatabase(db_);
        commonFiles_ = folder() / "common files";
        std::filesystem::create_directories(commonFiles_ / "Quorvane");
        // Pointing CommonFilesDir at the test folder makes AlertToolPath resolve to
        // commonFiles_/Quorvane/KORAlert.exe, the place where InstallStubTool writes the stub.
        Import("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
               "\"CommonFilesDir\"=\"" +
               commonFiles_.string() + "\"\r\n");
    }

    // The shared database object is released and the job log is emptied. The event pump set for
    // the waits is then cleared before the base fixture closes its window.
    void TearDown() override {
        db_.reset();
        ResetJobLogForTesting();
        KOR_SetEventPump({});
        OptionsWindowTest::TearDown();
    }

    // The SQLite file behind the fixture's connection. The tests look for this path in the /D
    // argument.
    std::filesystem::path Database() const { return folder() / "keelwise.db"; }

    // A stub tool that writes each argument on a line of args.txt beside itself.
    std::filesystem::path InstallStubTool() {
        const std::filesystem::path tool = commonFiles_ / "Quorvane" / "KORAlert.exe";
        // The ofstream is a temporary, so the script is flushed and closed at the end of this
        // statement, before chmod and before any run. The loop's output is redirected as a whole,
        // so each run replaces args.txt instead of appending to it.
        std::ofstream(tool) << "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                            << (commonFiles_ / "args.txt").string() << "\"\n";
        ::chmod(tool.c_str(), 0755);
        return tool;
    }

    // Returns one entry per recorded argument. If args.txt was never written, the stream fails,
    // the vector is empty, and the size assertions fail instead of indexing.
    std::vector<std::string> RecordedArguments() const {
        std::ifstream in(commonFiles_ / "args.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Reads one column of the newest job-log row, since EventNum descending puts it first. An
    // empty log gives "(no row)", so a failed comparison shows why.
    std::string Logged(const std::string& column) const {
        auto rs = connection_->Execute("SELECT " + column +
                                       " FROM JobLog ORDER BY EventNum DESC");
        if (rs->Eof()) return "(no row)";
        return rs->Fields().Item(0).Value().toString();
    }

    std::filesystem::path commonFiles_;
    std::shared_ptr<KORAdoUtility> db_;
};

// With CommonFilesDir empty, the path falls back to ComponentFolder() with "/KORAlert.Exe". The
// test expects this exact spelling, which differs in case from the common-files name.
TEST_F(AlertToolTest, TheToolIsLookedForInTheCommonFilesFolder) {
    EXPECT_EQ(AlertToolPath(), (commonFiles_ / "Quorvane" / "KORAlert.exe").string());
    Import("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
           "\"CommonFilesDir\"=\"\"\r\n");
    EXPECT_EQ(AlertToolPath(), ComponentFolder() + "/KORAlert.Exe");
}

TEST_F(AlertToolTest, TheToolGetsTheCredentialsOnlyEnciphered) {
    // The stored credentials are enciphered with the utility's own keys, so the test can compare
    // them byte for byte with what the tool receives.
    db_->SetAdoEncryptedUserId(KORStringCipher().Cipher("ann", KORStringCipher::kEncipher,
                                                        db_->AdoKeyUserId()));
    db_->SetAdoEncryptedPassword(KORStringCipher().Cipher("s3cret pass", KORStringCipher::kEncipher,
                                                          db_->AdoKeyPassword()));
    const std::filesystem::path tool = InstallStubTool();
    kw::Form window("FWindow");
    window.Show();
    // RunAlertTool returns only after the stub has exited, and true means it started. The window
    // must be enabled again afterwards.
    ASSERT_TRUE(RunAlertTool(tool.string(), &window));
    EXPECT_TRUE(window.Enabled());

    const std::vector<std::string> args = RecordedArguments();
    // Exactly three arguments, prefixed /U, /P and /D. An argument that held a newline would span
    // lines and change this count.
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "/U" + db_->AdoEncryptedUserId());
    EXPECT_EQ(args[1], "/P" + db_->AdoEncryptedPassword());
    // The /D argument is the connection string with its security part removed by
    // AdoExtractSecurity. It must still name the database file.
    EXPECT_EQ(args[2], "/D" + KORAdoUtility::AdoExtractSecurity(connection_->ConnectionString()));
    EXPECT_NE(args[2].find(Database().string()), std::string::npos);
    for (const std::string& arg : args) EXPECT_EQ(arg.find("s3cret"), std::string::npos) << arg;
    // substr(2) drops the "/P" prefix. Deciphering with the password key must give back the plain
    // password, which no argument may contain.
    EXPECT_EQ(KORStringCipher().Cipher(args[1].substr(2), KORStringCipher::kDecipher,
                                       db_->AdoKeyPassword()),
              "s3cret pass");
}

// Here the credentials come from the connection string itself, not from the utility's stored
// values. AlertToolArguments builds the command line without starting anything.
TEST_F(AlertToolTest, CredentialsOfTheHostsConnectionAreEncipheredToo) {
    // The connection string names a user and password (with a quote and a semicolon that a
    // command line would have to escape); the database object keeps none.
    auto withCredentials = std::make_shared<kw::ado::Connection>();
    withCredentials->Open("Provider=SQLite;Data Source=" + Database().string() +
                          ";User Id=ann;Password=\"p;w'd\"");
    db_->SetADOConnection(withCredentials);
    const std::vector<std::string> args = AlertToolArguments(*db_);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(KORStringCipher().Cipher(args[0].substr(2), KORStringCipher::kDecipher,
                                       db_->AdoKeyUserId()),
              "ann");
    EXPECT_EQ(KORStringCipher().Cipher(args[1].substr(2), KORStringCipher::kDecipher,
                                       db_->AdoKeyPassword()),
              "p;w'd");
    // Neither the quoted password nor the word Password may reach any argument. Only the Data
    // Source part survives in /D.
    for (const std::string& arg : args) {
        EXPECT_EQ(arg.find("p;w'd"), std::string::npos) << arg;
        EXPECT_EQ(arg.find("Password"), std::string::npos) << arg;
    }
    EXPECT_NE(args[2].find("Data Source=" + Database().string()), std::string::npos);
}

TEST_F(AlertToolTest, AMissingToolWritesTheJobLogEvent) {
    kw::Form window("FWindow");
    window.Show();
    // No stub is installed, so the path names a file that does not exist.
    const std::string missing = (commonFiles_ / "Quorvane" / "KORAlert.exe").string();
    // Starting fails and returns false, yet the window is enabled again, as after a successful
    // run.
    EXPECT_FALSE(RunAlertTool(missing, &window));
    EXPECT_TRUE(window.Enabled());
    EXPECT_EQ(Logged("EventClass"), "50");
    EXPECT_EQ(Logged("EventSubClass"), "23");
    // The event's text, followed by the reason the last-error record holds.
    const std::string text = Logged("EventDesc");
    // rfind with position 0 is a prefix test: the description starts with message 1056, and the
    // reason follows it.
    EXPECT_EQ(text.rfind(KOR_Message(1056), 0), 0u) << text;
    EXPECT_NE(text.find("File not found"), std::string::npos) << text;
    EXPECT_NE(Logged("FileName").find("KORAlert.exe"), std::string::npos);
}

// The stub blocks until a flag file exists, and only the test can create it. The test finishes
// only if RunAlertTool keeps processing window events while it waits.
TEST_F(AlertToolTest, TheWindowIsDisabledButAliveWhileTheToolRuns) {
    const std::filesystem::path tool = commonFiles_ / "Quorvane" / "KORAlert.exe";
    const std::filesystem::path flag = commonFiles_ / "go";
    // The stub waits until the test, running in the window's event loop, allows it to end.
    std::ofstream(tool) << "#!/bin/sh\nwhile [ ! -e \"" << flag.string()
                        << "\" ]; do sleep 0.05; done\n";
    ::chmod(tool.c_str(), 0755);
    kw::Form window("FWindow");
    window.Show();
    bool sawDisabled = false;
    // The timer fires inside RunAlertTool's wait. It records whether the window was disabled at
    // that moment, then creates the flag so the stub can exit. Without event processing the timer
    // would never fire and the run would not end.
    QTimer::singleShot(200, [&] {
        sawDisabled = !window.Enabled();
        std::ofstream(flag) << "go";
    });
    ASSERT_TRUE(RunAlertTool(tool.string(), &window));
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(window.Enabled());
}

}  // namespace
}  // namespace kor::testing
