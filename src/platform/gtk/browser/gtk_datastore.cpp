// Damaged stores of web data moved aside (see gtk_datastore.h).
//
// SQLite is the engine's own (its network library keeps cookies in it): it
// is loaded at run time, as the engine is, and is already in the process by
// the time the first view's session is made.
#include "browser/gtk_datastore.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vgtk {
namespace {

const char kLibrary[] = "libsqlite3.so.0";

struct SqliteCalls {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_extended_result_codes) extended_result_codes;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_close) close;
    decltype(&sqlite3_errstr) errstr;
};

// Null when the library or one of its calls is missing.
const SqliteCalls* Sqlite()
{
    static const SqliteCalls* loaded = [] () -> const SqliteCalls* {
        // Never unloaded: the engine holds it too.
        void* lib = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
        if (!lib)
            return nullptr;
        static SqliteCalls calls;
        calls.open_v2 = reinterpret_cast<decltype(calls.open_v2)>(dlsym(lib, "sqlite3_open_v2"));
        calls.extended_result_codes = reinterpret_cast<decltype(calls.extended_result_codes)>(
            dlsym(lib, "sqlite3_extended_result_codes"));
        calls.exec = reinterpret_cast<decltype(calls.exec)>(dlsym(lib, "sqlite3_exec"));
        calls.close = reinterpret_cast<decltype(calls.close)>(dlsym(lib, "sqlite3_close"));
        calls.errstr = reinterpret_cast<decltype(calls.errstr)>(dlsym(lib, "sqlite3_errstr"));
        const bool all = calls.open_v2 && calls.extended_result_codes && calls.exec &&
                         calls.close && calls.errstr;
        return all ? &calls : nullptr;
    }();
    return loaded;
}

// Why the database at path is damaged; empty when it is sound or cannot be
// judged. Read only: nothing is written, no journal rolled back (one left by
// a cut write makes the file unjudged, and the engine rolls it back).
std::string Damage(const SqliteCalls* sql, const std::string& path)
{
    sqlite3* db = nullptr;
    if (sql->open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sql->close(db);   // null, or a handle that must still be closed
        return std::string();
    }
    sql->extended_result_codes(db, 1);
    // quick_check: every page's structure, without matching indexes to their
    // tables; its first row is "ok" for a sound file.
    std::string first;
    const int rc = sql->exec(
        db, "PRAGMA quick_check(1)",
        [](void* out, int n, char** values, char**) {
            if (n > 0 && values[0])
                *static_cast<std::string*>(out) = values[0];
            return 0;
        },
        &first, nullptr);
    sql->close(db);
    // Only SQLite's own word that the file is no database, or is malformed:
    // a lock, a failed read or a journal to roll back say nothing of it.
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
        return sql->errstr(rc);
    if (rc == SQLITE_OK && !first.empty() && first != "ok") {
        std::replace(first.begin(), first.end(), '\n', ' ');   // said on one line
        return first;
    }
    return std::string();
}

// path.damaged-<when>, with -2, -3... should a file of that name be there
// already.
std::string AsideName(const std::string& path)
{
    GDateTime* now = g_date_time_new_now_utc();
    gchar* stamp = now ? g_date_time_format(now, "%Y%m%dT%H%M%SZ") : nullptr;
    const std::string base = path + ".damaged-" + (stamp ? stamp : "unknown");
    g_free(stamp);
    if (now)
        g_date_time_unref(now);
    std::string name = base;
    for (int n = 2; g_file_test(name.c_str(), G_FILE_TEST_EXISTS) && n < 100; ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

std::string SetAsideIfDamaged(const std::string& path)
{
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
        return std::string();
    const SqliteCalls* sql = Sqlite();
    if (!sql)
        return std::string();
    const std::string damage = Damage(sql, path);
    if (damage.empty())
        return std::string();
    const std::string aside = AsideName(path);
    if (g_rename(path.c_str(), aside.c_str()) != 0) {
        std::fprintf(stderr, "vornak: %s is damaged (%s) and cannot be moved aside: %s\n",
                     path.c_str(), damage.c_str(), std::strerror(errno));
        return std::string();
    }
    // Its journal goes with it: it belongs to the damaged file, not to the
    // fresh one made in its place.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string from = path + suffix;
        if (g_file_test(from.c_str(), G_FILE_TEST_EXISTS))
            g_rename(from.c_str(), (aside + suffix).c_str());
    }
    std::fprintf(stderr, "vornak: %s is damaged (%s): moved aside to %s, a fresh one is used\n",
                 path.c_str(), damage.c_str(), aside.c_str());
    return aside;
}

}  // namespace vgtk
