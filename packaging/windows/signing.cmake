# Signs the Windows packages with Authenticode when PELLIX_SIGN_PFX names a
# code-signing certificate at cpack time: the program, before it goes into the
# ZIP and the installer; the uninstaller, before the installer takes it in;
# and the installer itself. scripts/sign-windows.sh signs each file, with the
# certificate, password file and time-stamp server that its PELLIX_SIGN_*
# variables name in cpack's environment, so that no command line and no log
# ever holds the password. Without PELLIX_SIGN_PFX the packages are made
# unsigned, and cpack says so in one line.
#
# cpack reads this file twice for each package it makes: first as the
# project's config file (CPACK_PROJECT_CONFIG_FILE), before it installs the
# files into its staging folder, and then, as the first reading asks, as a
# pre-build script (CPACK_PRE_BUILD_SCRIPTS), once the files are staged and
# not yet packed. Variables of the first reading last into the second, and
# none into the next package's. CPACK_PELLIX_PROGRAM is the program's path
# in the package (packaging/CMakeLists.txt).

if(DEFINED pellix_signer)
    # The second reading: the program, as it goes into this package.
    execute_process(COMMAND sh "${pellix_signer}"
            "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PELLIX_PROGRAM}"
        COMMAND_ERROR_IS_FATAL ANY)
    return()
endif()

# Said once for the run, not once for each package.
get_property(pellix_said GLOBAL PROPERTY PELLIX_SIGNING_SAID)
set_property(GLOBAL PROPERTY PELLIX_SIGNING_SAID TRUE)

if("$ENV{PELLIX_SIGN_PFX}" STREQUAL "")
    if(NOT pellix_said)
        message(STATUS "signing: PELLIX_SIGN_PFX names no certificate, so the Windows packages are unsigned")
    endif()
    return()
endif()
if(NOT pellix_said)
    message(STATUS "signing: the program, the uninstaller and the installer, with $ENV{PELLIX_SIGN_PFX}")
endif()

get_filename_component(pellix_signer "${CMAKE_CURRENT_LIST_DIR}/../../scripts/sign-windows.sh" ABSOLUTE)
# The name and web address that Windows shows for the signed files, unless
# the caller chose others.
if(NOT DEFINED ENV{PELLIX_SIGN_DESCRIPTION})
    set(ENV{PELLIX_SIGN_DESCRIPTION} "${CPACK_NSIS_PACKAGE_NAME}")
endif()
if(NOT DEFINED ENV{PELLIX_SIGN_URL})
    set(ENV{PELLIX_SIGN_URL} "${CPACK_PACKAGE_HOMEPAGE_URL}")
endif()

list(APPEND CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_FILE}")

if(CPACK_GENERATOR STREQUAL "NSIS")
    # makensis runs these commands through the shell once it has written the
    # uninstaller and the installer, with %1 the file, and fails unless they
    # end with exit code 0 (NSIS 3.08 or later). A $ is NSIS's own sign.
    string(REPLACE "$" "$$" pellix_nsis_signer "${pellix_signer}")
    string(APPEND CPACK_NSIS_DEFINES "
  !uninstfinalize 'sh \"${pellix_nsis_signer}\" \"%1\"' = 0
  !finalize 'sh \"${pellix_nsis_signer}\" \"%1\"' = 0")
endif()
