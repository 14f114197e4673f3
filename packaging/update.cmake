# Target "update-feed" of the win32 and win64 presets: the folder to copy to
# the brand's update address, build/<preset>/update/, with the installer and
# its signed feed (packaging/update_feed.py). The signing keys are the
# operator's ECDSA P-256 private keys in PEM, several during a rotation; a
# key's password stays in its file.
set(VORNAK_UPDATE_SIGNING_KEY "" CACHE STRING
    "ECDSA P-256 private key(s) in PEM to sign the update feed with (a list during a key rotation)")
set(VORNAK_UPDATE_SIGNING_PASSWORD_FILE "" CACHE STRING
    "File(s) holding the password of each VORNAK_UPDATE_SIGNING_KEY, in the same order (empty: not encrypted)")
set(VORNAK_UPDATE_LIFETIME 1209600 CACHE STRING
    "Seconds a feed is valid from when it is made (two weeks)")

if(NOT VORNAK_UPDATE)
    add_custom_target(update-feed
        COMMAND ${CMAKE_COMMAND} -E echo
            "update-feed: the brand has no update address (brand.ini: update and update_keys)"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
    return()
endif()
if(NOT VORNAK_UPDATE_LIFETIME MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "VORNAK_UPDATE_LIFETIME must be a number of seconds; got \"${VORNAK_UPDATE_LIFETIME}\"")
endif()
list(LENGTH VORNAK_UPDATE_SIGNING_KEY key_count)
list(LENGTH VORNAK_UPDATE_SIGNING_PASSWORD_FILE password_count)
if(password_count GREATER 0 AND NOT password_count EQUAL key_count)
    message(FATAL_ERROR "VORNAK_UPDATE_SIGNING_PASSWORD_FILE names ${password_count} file(s) for"
        " ${key_count} signing key(s): one for each key, in the same order")
endif()
set(key_args)
foreach(key IN LISTS VORNAK_UPDATE_SIGNING_KEY)
    list(APPEND key_args --key ${key})
    if(password_count GREATER 0)
        list(POP_FRONT VORNAK_UPDATE_SIGNING_PASSWORD_FILE password_file)
        if(password_file)
            list(APPEND key_args --password-file ${password_file})
        endif()
    endif()
endforeach()
# Always run: the feed's expiry counts from when it is made.
add_custom_target(update-feed
    COMMAND ${VORNAK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/update_feed.py
        --installer ${VORNAK_INSTALLER} --version ${PROJECT_VERSION} --feed ${VORNAK_UPDATE_FEED}
        --out ${CMAKE_BINARY_DIR}/update --lifetime ${VORNAK_UPDATE_LIFETIME} ${key_args}
    DEPENDS ${VORNAK_INSTALLER}
    COMMENT "Making the update folder ${CMAKE_BINARY_DIR}/update"
    VERBATIM)
