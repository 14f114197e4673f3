// A store of the launcher's web data on disk, judged before the engine opens
// it: each kind of file a player's folder can hold, whether it is moved
// aside, what the aside file holds and what is said.
#include "gtk/browser/gtk_datastore.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A cookie store as the network library keeps one, with n cookies.
void MakeStore(const std::string& path, int n)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, "
        "path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly "
        "INTEGER, sameSite INTEGER); BEGIN;";
    for (int i = 0; i < n; ++i)
        sql += "INSERT INTO moz_cookies (name, value, host, path, expiry) VALUES ('name" +
               std::to_string(i) + "', '" + std::string(60, 'v') + "', 'play" +
               std::to_string(i % 50) + ".example.com', '/', 2000000000);";
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The files in dir whose names begin with prefix.
std::vector<std::string> Named(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> found;
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    for (const char* n; d && (n = g_dir_read_name(d));)
        if (std::string(n).rfind(prefix, 0) == 0)
            found.push_back(dir + "/" + n);
    if (d)
        g_dir_close(d);
    return found;
}

class DataStore : public ::testing::Test {
protected:
    std::string dir;
    std::string store;
    void SetUp() override
    {
        gchar* d = g_dir_make_tmp("vornak-store-XXXXXX", nullptr);
        ASSERT_NE(d, nullptr);
        dir = d;
        g_free(d);
        store = dir + "/cookies.sqlite";
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
};

// Garbage, a store whose pages were overwritten or cut short, are moved
// aside whole (with a journal left beside them); a missing, empty, sound
// or unjudged one stays, and nothing is said of it.
TEST_F(DataStore, OnlyADamagedStoreIsMovedAside)
{
    const std::string garbage(4096, '\x5a');
    // A store's pages overwritten behind a header that is whole.
    const auto overwritten = [](const std::string& p) {
        MakeStore(p, 200);
        const std::string bytes = Read(p);
        Write(p, bytes.substr(0, 100) + std::string(bytes.size() - 100, '\x5a'));
    };
    sqlite3* holder = nullptr;   // a connection that holds the store locked
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        bool moved;
    } rows[] = {
        {"missing", [](const std::string&) {}, false},
        {"empty", [](const std::string& p) { Write(p, ""); }, false},
        {"a folder in its place", [](const std::string& p) { g_mkdir(p.c_str(), 0700); }, false},
        {"sound", [](const std::string& p) { MakeStore(p, 200); }, false},
        {"bytes that are no database", [&](const std::string& p) { Write(p, garbage); }, true},
        {"a few bytes", [](const std::string& p) { Write(p, "SQLite"); }, true},
        {"the header whole, its pages overwritten", overwritten, true},
        {"the same, locked by a writer of its own: not judged",
         [&](const std::string& p) {
             overwritten(p);
             ASSERT_EQ(sqlite3_open(p.c_str(), &holder), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                       SQLITE_OK);
         },
         false},
        {"a wrong count of free pages, found by the quick check",
         [](const std::string& p) {
             MakeStore(p, 200);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "DELETE FROM moz_cookies WHERE id % 2 = 0", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
             std::string bytes = Read(p);
             ASSERT_NE(bytes[39], '\0') << "no free pages";
             bytes[39] = char(bytes[39] + 3);   // the count's low byte, big-endian at 36
             Write(p, bytes);
         },
         true},
        {"cut short in mid-write",
         [](const std::string& p) {
             MakeStore(p, 200);
             const std::string bytes = Read(p);
             Write(p, bytes.substr(0, bytes.size() / 2 + 100));
         },
         true},
        {"no database, a journal left beside it",
         [&](const std::string& p) {
             Write(p, garbage);
             Write(p + "-journal", std::string(512, '\0'));
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.make(store);
        const std::string before = Read(store);
        const bool journal = g_file_test((store + "-journal").c_str(), G_FILE_TEST_EXISTS);
        testing::internal::CaptureStderr();
        const std::string aside = vgtk::SetAsideIfDamaged(store);
        const std::string said = testing::internal::GetCapturedStderr();
        if (holder) {
            sqlite3_close_v2(holder);
            holder = nullptr;
        }
        const std::vector<std::string> asides = Named(dir, "cookies.sqlite.damaged-");
        if (row.moved) {
            ASSERT_EQ(asides.size(), journal ? 2u : 1u);
            EXPECT_EQ(aside, asides.front().size() < asides.back().size() ? asides.front()
                                                                           : asides.back());
            EXPECT_EQ(Read(aside), before);
            EXPECT_FALSE(g_file_test(store.c_str(), G_FILE_TEST_EXISTS));
            EXPECT_FALSE(g_file_test((store + "-journal").c_str(), G_FILE_TEST_EXISTS));
            if (journal)
                EXPECT_TRUE(g_file_test((aside + "-journal").c_str(), G_FILE_TEST_EXISTS));
            // One line, with both names.
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(store + " is damaged"), std::string::npos) << said;
            EXPECT_NE(said.find(aside), std::string::npos) << said;
        } else {
            EXPECT_EQ(aside, "");
            EXPECT_TRUE(asides.empty());
            EXPECT_EQ(Read(store), before);
            EXPECT_EQ(said, "");
        }
        for (const std::string& p : asides)
            g_remove(p.c_str());
        g_remove(store.c_str());
        g_remove((store + "-journal").c_str());
    }
}

// The aside file's name says when, in UTC; a damaged store set aside in the
// same second as an earlier one does not take its place.
TEST_F(DataStore, AsideNamesSayWhenAndNeverOverwrite)
{
    // Earlier aside files for this second and the next two: the call falls
    // in one of them.
    std::vector<std::string> earlier;
    GDateTime* now = g_date_time_new_now_utc();
    for (int s = 0; s < 3; ++s) {
        GDateTime* t = g_date_time_add_seconds(now, s);
        gchar* stamp = g_date_time_format(t, "%Y%m%dT%H%M%SZ");
        earlier.push_back(store + ".damaged-" + stamp);
        Write(earlier.back(), "earlier");
        g_free(stamp);
        g_date_time_unref(t);
    }
    g_date_time_unref(now);
    Write(store, "damaged now");
    const std::string aside = vgtk::SetAsideIfDamaged(store);
    EXPECT_TRUE(aside == earlier[0] + "-2" || aside == earlier[1] + "-2" ||
                aside == earlier[2] + "-2")
        << aside;
    EXPECT_EQ(aside.size(), (store + ".damaged-20261218T110000Z-2").size()) << aside;
    EXPECT_EQ(Read(aside), "damaged now");
    for (const std::string& e : earlier)
        EXPECT_EQ(Read(e), "earlier");
}

}  // namespace
