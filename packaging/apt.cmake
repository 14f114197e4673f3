# The operator's own apt repository, for a brand that names one (brand.ini's
# apt and apt_key): the package carries the repository's source and key, so
# that apt keeps the launcher current, and the target "apt-repo" writes the
# repository to publish at that address. Without them nothing here applies.
#
#   cmake --build build/linux --target apt-repo   (with -DVORNAK_APT_SIGNING_KEY)
#
# The repository is flat (the package, Packages, Release at the address
# itself): one package of one architecture needs no suites nor components,
# and the folder is copied to the server as it is.

if(NOT DEFINED VORNAK_BRAND_APT)
    return()
endif()

set(VORNAK_APT_SIGNING_KEY "" CACHE STRING
    "Key ids in the operator's gpg keyring that sign the apt repository (a list: old and new during a key's rotation)")
find_program(VORNAK_GPG gpg DOC "GnuPG (Debian package gpg)")
find_program(VORNAK_GPGV gpgv DOC "GnuPG's signature check (Debian package gpgv)")
if(NOT VORNAK_GPG OR NOT VORNAK_GPGV)
    message(FATAL_ERROR "The brand names an apt repository: install the Debian packages gpg and gpgv")
endif()

set(apt_key ${VORNAK_BRAND}/${VORNAK_BRAND_APT_KEY})
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${apt_key})
# apt reads a key file named .gpg as binary OpenPGP: an armoured key is
# dearmoured here, with a home of the build's own so the builder's is untouched.
set(VORNAK_APT_KEYRING /usr/share/keyrings/${VORNAK_PACKAGE_NAME}-archive-keyring.gpg)
set(keyring ${gen}/${VORNAK_PACKAGE_NAME}-archive-keyring.gpg)
if(VORNAK_BRAND_APT_KEY_ARMOURED)
    add_custom_command(OUTPUT ${keyring}
        COMMAND ${VORNAK_GPG} --batch --no-options --homedir ${gen}/gnupg --yes --dearmor
            --output ${keyring} ${apt_key}
        DEPENDS ${apt_key}
        VERBATIM)
else()
    add_custom_command(OUTPUT ${keyring}
        COMMAND ${CMAKE_COMMAND} -E copy ${apt_key} ${keyring}
        DEPENDS ${apt_key}
        VERBATIM)
endif()
add_custom_target(vornak_apt_files ALL DEPENDS ${keyring})

# The source is the operator's to change (a mirror), so a conffile, as Debian
# keeps sources: dpkg removes it on purge only. The key must last as long, or
# a removed launcher's source would fail every apt update: the package ships
# it in its own folder and its scripts copy it to where Signed-By names it on
# each install and upgrade (a rotated key arrives so), and delete it on purge.
set(sources /etc/apt/sources.list.d/${VORNAK_PACKAGE_NAME}.sources)
set(VORNAK_APT_SHIPPED_KEYRING
    /usr/${CMAKE_INSTALL_DATADIR}/${VORNAK_PACKAGE_NAME}/${VORNAK_PACKAGE_NAME}-archive-keyring.gpg)
configure_file(${CMAKE_CURRENT_LIST_DIR}/apt.sources.in ${gen}/${VORNAK_PACKAGE_NAME}.sources @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/apt.postinst.in ${gen}/postinst @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/apt.postrm.in ${gen}/postrm @ONLY)
file(WRITE ${gen}/conffiles "${sources}\n")
install(FILES ${gen}/${VORNAK_PACKAGE_NAME}.sources DESTINATION /etc/apt/sources.list.d
        COMPONENT launcher)
install(FILES ${keyring} DESTINATION ${CMAKE_INSTALL_DATADIR}/${VORNAK_PACKAGE_NAME}
        COMPONENT launcher)
# lintian holds that only a package named *-apt-source may install a source;
# the launcher's own source is this package's purpose, and an override says so.
configure_file(${CMAKE_CURRENT_LIST_DIR}/apt.lintian-overrides.in
    ${gen}/lintian-overrides/${VORNAK_PACKAGE_NAME} @ONLY)
install(FILES ${gen}/lintian-overrides/${VORNAK_PACKAGE_NAME}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT launcher)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${gen}/conffiles ${gen}/postinst ${gen}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The repository: the package made anew, its index and the signed Release,
# whose Date is the release's time.
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE apt_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
string(TIMESTAMP apt_date "%a, %d %b %Y %H:%M:%S UTC" UTC)
if(NOT VORNAK_APT_SIGNING_KEY)
    add_custom_target(apt-repo
        COMMAND ${CMAKE_COMMAND} -E echo
            "apt-repo: set VORNAK_APT_SIGNING_KEY to the key id that signs the repository"
        COMMAND ${CMAKE_COMMAND} -E false)
    return()
endif()
find_program(VORNAK_APT_FTPARCHIVE apt-ftparchive DOC "apt's archive indexer (Debian package apt-utils)")
if(NOT VORNAK_APT_FTPARCHIVE)
    message(FATAL_ERROR "apt-repo needs apt-ftparchive: install the Debian package apt-utils")
endif()
set(signers)
foreach(key IN LISTS VORNAK_APT_SIGNING_KEY)
    list(APPEND signers --signing-key ${key})
endforeach()
add_custom_target(apt-repo
    COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/apt_repo.py
        --deb ${CMAKE_BINARY_DIR}/${VORNAK_PACKAGE_NAME}_${PROJECT_VERSION}_${apt_arch}.deb
        --out ${CMAKE_BINARY_DIR}/apt-repo
        --date ${apt_date}
        --origin ${VORNAK_PACKAGE_NAME}
        --keyring ${keyring}
        --gpg ${VORNAK_GPG} --gpgv ${VORNAK_GPGV} --apt-ftparchive ${VORNAK_APT_FTPARCHIVE}
        ${signers}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Making the apt repository ${CMAKE_BINARY_DIR}/apt-repo"
    VERBATIM)
add_dependencies(apt-repo Vornak vornak_package_files vornak_apt_files)
