// A PostgreSQL cluster of one test's own, for tests that stop, restart, crash or fail over the
// server (which the shared test cluster must never do): made with initdb in a scratch folder,
// listening only on a Unix socket in that folder, run as the postgres user when the tests run as
// root (as scripts/pg-cluster.sh runs the shared one), with fsync off so that it starts in a
// moment. A standby is made from a running cluster with pg_basebackup -R and can be promoted.
//
// Promises:
//  - Available() is false when no PostgreSQL server programs are installed; tests skip then.
//  - Every step returns false (and keeps the program's output in Log()) instead of raising.
//  - The destructor stops the server at once and removes the folder.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace kor::testing {

class PgScratchCluster {
  public:
    // The folder of the server programs ("" when none is installed).
    static std::string BinFolder() {
        std::error_code error;
        std::string best;
        for (const auto& entry :
             std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            const auto bin = entry.path() / "bin";
            if (std::filesystem::exists(bin / "initdb") && bin.string() > best) best = bin.string();
        }
        return best;
    }
    static bool Available() { return !BinFolder().empty(); }

    // A cluster in a new folder under the system's temporary folder; nothing runs yet.
    explicit PgScratchCluster(const std::string& name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("kw-pg-" + name + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
        ::chmod(folder_.c_str(), 0755);
        if (::geteuid() == 0) {
            if (const passwd* pw = ::getpwnam("postgres")) {
                static_cast<void>(::chown(folder_.c_str(), pw->pw_uid, pw->pw_gid));
            }
        }
    }
    ~PgScratchCluster() {
        if (started_) Stop("immediate");
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    PgScratchCluster(const PgScratchCluster&) = delete;
    PgScratchCluster& operator=(const PgScratchCluster&) = delete;

    // The folder of the socket, as a Server operand names it.
    const std::string& Folder() const { return folder_; }
    std::string DataFolder() const { return folder_ + "/data"; }
    std::string ConnectionString() const {
        return "Provider=PostgreSQL;Server=" + folder_ +
               ";Port=5432;Database=postgres;User Id=postgres;Connect Timeout=10";
    }
    const std::string& Log() const { return log_; }

    bool Init() {
        return Run({"initdb", "-D", DataFolder(), "-U", "postgres", "-A", "trust", "-E", "UTF8",
                    "--locale=C.UTF-8", "--no-sync"});
    }
    // A copy of a running primary that follows it as a hot standby.
    bool InitStandbyOf(const PgScratchCluster& primary) {
        return Run({"pg_basebackup", "-D", DataFolder(), "-R", "-h", primary.Folder(), "-p",
                    "5432", "-U", "postgres", "--no-sync", "-c", "fast"});
    }
    bool Start() {
        started_ = Run({"pg_ctl", "-D", DataFolder(), "-l", folder_ + "/server.log", "-w", "-t",
                        "60", "-o",
                        "-c listen_addresses='' -k " + folder_ +
                            " -c fsync=off -c full_page_writes=off -c max_connections=40",
                        "start"});
        return started_;
    }
    // mode: "fast" (sessions are told and ended) or "immediate" (as a crash: no shutdown
    // checkpoint, recovery at the next start).
    bool Stop(const std::string& mode = "fast") {
        const bool stopped = Run({"pg_ctl", "-D", DataFolder(), "-m", mode, "-w", "stop"});
        if (stopped) started_ = false;
        return stopped;
    }
    bool Promote() { return Run({"pg_ctl", "-D", DataFolder(), "-w", "-t", "60", "promote"}); }

  private:
    // Runs a server program (as postgres when running as root) with its output kept in log_.
    bool Run(std::vector<std::string> args) {
        args[0] = BinFolder() + "/" + args[0];
        if (::geteuid() == 0) args.insert(args.begin(), {"runuser", "-u", "postgres", "--"});
        const std::string output = folder_ + "/command.log";
        // Everything the child needs is made before the fork: it only calls what is safe there.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (::chdir("/") != 0) ::_exit(126);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        int status = -1;
        if (pid > 0) ::waitpid(pid, &status, 0);
        std::ifstream in(output);
        std::ostringstream text;
        text << in.rdbuf();
        log_ = text.str();
        return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string folder_;
    std::string log_;
    bool started_ = false;
};

}  // namespace kor::testing
