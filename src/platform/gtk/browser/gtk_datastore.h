// The launcher's own stores of web data on disk (the cookie store, an SQLite
// database): one that is damaged (what a power cut in mid-write can leave)
// would be refused by the engine at every start, and every login with it. It
// is moved aside, kept beside its old name for a look, and the engine makes a
// fresh one in its place.
#pragma once

#include <string>

namespace vgtk {

// When the SQLite database at path is damaged (SQLite finds no database
// there, or its quick check finds it malformed), renames it, with its
// journal if one is left, to path.damaged-YYYYMMDDTHHMMSSZ (the time in UTC)
// and says so on standard error; gives the new name. A file that is missing,
// sound, or cannot be judged (unreadable, locked, a journal to roll back,
// no SQLite library) stays where it is: empty.
std::string SetAsideIfDamaged(const std::string& path);

}  // namespace vgtk
