// A fresh product database for a benchmark, reached both through the project's connection and
// through the raw engine library (libsqlite3 or libpq) on the same data, so that a benchmark can
// time the layer against the engine doing the same work in the same run.
//
// SQLite: a file of its own in the temporary folder. PostgreSQL: a schema of its own on the
// server named by KEELWISE_TEST_PG (ok() is false without it), dropped at the end. With
// `synchronousCommit` false both connections stop waiting for the disk at commit
// (PRAGMA synchronous=OFF; SET synchronous_commit=off), so the cost of the layer itself shows
// instead of the disk's.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/schema.h"

namespace kw::bench {

// The libpq connection parameters of one of our PostgreSQL connection strings.
inline std::string PgConnInfo(const std::string& connectionString) {
    const auto parsed = kw::ado::ConnectionString::Parse(connectionString);
    return "host='" + parsed.Value("Server") + "' port='" + parsed.Value("Port", "5432") +
           "' dbname='" + parsed.Value("Database") + "' user='" + parsed.Value("User Id") + "'";
}

class ProductDatabase {
  public:
    ProductDatabase(bool postgres, bool synchronousCommit, const char* name) {
        static int counter = 0;
        const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++counter);
        std::string cs;
        if (postgres) {
            const char* pg = std::getenv("KEELWISE_TEST_PG");
            if (!pg || !*pg) return;
            admin_ = std::make_unique<kw::ado::Connection>();
            admin_->Open(pg);
            schema_ = std::string("bench_") + name + "_" + tag;
            admin_->Execute("CREATE SCHEMA " + schema_, nullptr, kw::ado::adExecuteNoRecords);
            cs = std::string(pg) + ";Search Path=" + schema_ + ",public";
            pg_ = PQconnectdb(PgConnInfo(pg).c_str());
            if (PQstatus(pg_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(pg_));
            RawPg("SET search_path TO " + schema_ + ",public");
        } else {
            file_ = std::filesystem::temp_directory_path() /
                    (std::string("bench_") + name + "_" + tag + ".db");
            cs = "Provider=SQLite;Data Source=" + file_.string() + ";Create=Yes";
        }
        connection_ = std::make_shared<kw::ado::Connection>();
        connection_->Open(cs);
        kw::ado::CreateProductSchema(*connection_);
        if (!postgres) {
            if (sqlite3_open(file_.c_str(), &sqlite_) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(sqlite_));
            sqlite3_busy_timeout(sqlite_, 5000);
        }
        if (!synchronousCommit) {
            const char* off = postgres ? "SET synchronous_commit=off" : "PRAGMA synchronous=OFF";
            connection_->Execute(off, nullptr, kw::ado::adExecuteNoRecords);
            if (postgres)
                RawPg(off);
            else
                RawSqlite(off);
        }
    }
    ~ProductDatabase() {
        if (pg_) PQfinish(pg_);
        if (sqlite_) sqlite3_close(sqlite_);
        connection_.reset();
        if (admin_)
            admin_->Execute("DROP SCHEMA " + schema_ + " CASCADE", nullptr,
                            kw::ado::adExecuteNoRecords);
        if (!file_.empty()) {
            std::error_code ec;
            for (const char* end : {"", "-wal", "-shm"})
                std::filesystem::remove(file_.string() + end, ec);
        }
    }
    ProductDatabase(const ProductDatabase&) = delete;
    ProductDatabase& operator=(const ProductDatabase&) = delete;

    bool ok() const { return connection_ != nullptr; }
    const std::shared_ptr<kw::ado::Connection>& connection() const { return connection_; }
    // The raw handles on the same database: one of them is set.
    PGconn* pg() const { return pg_; }
    sqlite3* sqlite() const { return sqlite_; }

    // Runs SQL text on the raw connection; a failure ends the benchmark run.
    void RawPg(const std::string& sql) const {
        PGresult* r = PQexec(pg_, sql.c_str());
        const bool good =
            PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        const std::string error = good ? "" : PQresultErrorMessage(r);
        PQclear(r);
        if (!good) throw std::runtime_error(error);
    }
    void RawSqlite(const std::string& sql) const {
        char* message = nullptr;
        if (sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string error = message ? message : "sqlite3_exec failed";
            sqlite3_free(message);
            throw std::runtime_error(error);
        }
    }

  private:
    std::unique_ptr<kw::ado::Connection> admin_;
    std::string schema_;
    std::filesystem::path file_;
    std::shared_ptr<kw::ado::Connection> connection_;
    PGconn* pg_ = nullptr;
    sqlite3* sqlite_ = nullptr;
};

}  // namespace kw::bench
