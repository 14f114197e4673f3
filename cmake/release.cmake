# Release files: the same bytes from the same source, and their signature.

# Wherever a time must be written into a release file (the package's
# changelog and archive, the installer) it is the last commit's, not the
# build's: SOURCE_DATE_EPOCH from the environment, else the commit's time.
# A tree without git history (an unpacked source archive) takes the top
# CMakeLists.txt's modification time, which the archive keeps.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(VORNAK_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE VORNAK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE git_failed ERROR_QUIET)
    if(git_failed OR NOT VORNAK_SOURCE_DATE_EPOCH)
        file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt VORNAK_SOURCE_DATE_EPOCH "%s" UTC)
        message(STATUS "Release time: no git history, so CMakeLists.txt's modification time"
            " (set SOURCE_DATE_EPOCH to choose another)")
    endif()
    # A new commit brings a new time: configure again after each one.
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --absolute-git-dir
        OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_dir AND EXISTS ${git_dir}/logs/HEAD)
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
    endif()
endif()
if(NOT VORNAK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds since 1970; got \"${VORNAK_SOURCE_DATE_EPOCH}\"")
endif()
# string(TIMESTAMP) reads it from the environment.
set(ENV{SOURCE_DATE_EPOCH} ${VORNAK_SOURCE_DATE_EPOCH})

if(NOT WIN32)
    return()
endif()

# Authenticode signing of Vornak.exe, the uninstaller and the installer. The
# password stays in its file: only the file's name reaches the cache, the
# build's commands and osslsigncode (-readpass).
set(VORNAK_SIGN_PKCS12 "" CACHE FILEPATH
    "Code-signing certificate and key (PKCS#12) to sign the Windows files with (empty: unsigned)")
set(VORNAK_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "File holding the password of VORNAK_SIGN_PKCS12")
set(VORNAK_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server, so that signatures outlive the certificate (empty: none)")
if(VORNAK_SIGN_PKCS12)
    if(NOT VORNAK_SIGN_PASSWORD_FILE)
        message(FATAL_ERROR "VORNAK_SIGN_PKCS12 is set: VORNAK_SIGN_PASSWORD_FILE must name the file holding its password")
    endif()
    foreach(file IN ITEMS ${VORNAK_SIGN_PKCS12} ${VORNAK_SIGN_PASSWORD_FILE})
        if(NOT EXISTS ${file} OR IS_DIRECTORY ${file})
            message(FATAL_ERROR "Signing: ${file} is not a file")
        endif()
    endforeach()
    find_program(VORNAK_OSSLSIGNCODE osslsigncode DOC "Authenticode signing tool (Debian package osslsigncode)")
    if(NOT VORNAK_OSSLSIGNCODE)
        message(FATAL_ERROR "Signing needs osslsigncode: install the Debian package osslsigncode")
    endif()
    message(STATUS "Signing: Vornak.exe, the uninstaller and the installer, with ${VORNAK_SIGN_PKCS12}")
else()
    message(STATUS "Signing: off, the Windows files are unsigned (VORNAK_SIGN_PKCS12 names a certificate to sign with)")
endif()
# "cmake -P ${VORNAK_SIGN_SCRIPT} FILE DESCRIPTION" signs FILE in place, or
# does nothing in an unsigned build. Rewritten only when the settings change,
# which is when what it signed must be made again.
set(VORNAK_SIGN_SCRIPT ${CMAKE_BINARY_DIR}/sign.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sign.cmake.in ${VORNAK_SIGN_SCRIPT} @ONLY)
