# The Windows launcher's own updates, compiled in only when the brand names
# an update folder and its keys (cmake/brand.py checked both): without them
# the program is what it was and contacts nothing new. The Linux package is
# updated by apt instead.
#
# The launcher's built-in settings are one generated source: the feed's
# address for this build (the i686 product reads win32.feed, the x86-64
# build win64.feed), the public keys (X||Y) a feed must be signed by, and
# the brand's id as the name of its data folder.

set(VORNAK_UPDATE OFF)
set(VORNAK_NSIS_UPDATE)
if(NOT WIN32 OR NOT DEFINED VORNAK_BRAND_UPDATE)
    return()
endif()
set(VORNAK_UPDATE ON)

# A key file changed is a brand changed.
string(REGEX MATCHALL "[^ \t]+" key_files "${VORNAK_BRAND_UPDATE_KEYS}")
foreach(key IN LISTS key_files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORNAK_BRAND}/${key})
endforeach()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VORNAK_UPDATE_FEED win64.feed)
else()
    set(VORNAK_UPDATE_FEED win32.feed)
endif()

set(keys)
foreach(point IN LISTS VORNAK_BRAND_UPDATE_POINTS)
    string(REGEX REPLACE "(..)" "0x\\1," bytes ${point})
    string(REGEX REPLACE ",$" "" bytes ${bytes})
    string(APPEND keys "        {{${bytes}}},\n")
endforeach()
set(config_source ${CMAKE_BINARY_DIR}/update_config.cpp)
file(CONFIGURE OUTPUT ${config_source} CONTENT [==[
// Made by the build from the brand (cmake/update.cmake): the launcher's
// built-in update settings.
#include "update/update.h"

namespace vupdate {

const Config& BuiltInConfig()
{
    static const Config config = [] {
        Config c;
        c.feedUrl = L"@VORNAK_C_UPDATE@@VORNAK_UPDATE_FEED@";
        c.keys = {
@keys@        };
        c.dataFolder = L"@VORNAK_C_ID@";
        return c;
    }();
    return config;
}

} // namespace vupdate
]==] @ONLY)

# The update component, with these settings.
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/update/CMakeLists.txt)
    message(FATAL_ERROR "The brand names an update folder, but this tree has no update component (src/update)")
endif()
# A folder of its own in the build: the Windows tests add the component too,
# in theirs (it is made once, by whichever comes first).
add_subdirectory(src/update ${CMAKE_BINARY_DIR}/update_component)
target_sources(Vornak PRIVATE ${config_source})
target_link_libraries(Vornak PRIVATE vornak_update)
# The installer's mode in which the launcher runs it (packaging/vornak.nsi).
set(VORNAK_NSIS_UPDATE -DUPDATE)
