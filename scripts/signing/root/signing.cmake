# Signs the Windows packages with Authenticode at cpack time: the program,
# before it goes into the ZIP and the installer; the uninstaller, before the
# installer takes it in; and the installer itself. scripts/signing/root/sign-windows.sh
# does each file. Which way, cpack's environment says:
#
#   PELLIX_SIGN_PFX      names a code-signing certificate: each file is signed
#                        (with the password file and time-stamp server that
#                        the script's PELLIX_SIGN_* variables name, so that no
#                        command line and no log ever holds the password),
#                        and its signature is written, detached, beside the
#                        packages: PACKAGE-PROGRAM.exe.sig, PACKAGE-Uninstall.exe.sig
#                        and PACKAGE.exe.sig (PACKAGE is the packages' name).
#   PELLIX_SIGNATURES    names a folder with those three files, as a release
#                        publishes them: they are attached instead, which
#                        gives the published packages byte for byte when the
#                        build is the same (scripts/verify-release.sh).
#   neither              the packages are made unsigned, and cpack says so in
#                        one line.
#
# cpack reads this file twice for each package it makes: first as the
# project's config file (CPACK_PROJECT_CONFIG_FILE), before it installs the
# files into its staging folder, and then, as the first reading asks, as a
# pre-build script (CPACK_PRE_BUILD_SCRIPTS), once the files are staged and
# not yet packed. Variables of the first reading last into the second, and
# none into the next package's; global properties last for the whole run.
# CPACK_PELLIX_PROGRAM is the program's path in the package
# (packaging/CMakeLists.txt).

if(DEFINED pellix_signer)
    # The second reading: the program, as it goes into this package. Signed
    # once for both packages, so that both carry the same signature.
    set(pellix_staged "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PELLIX_PROGRAM}")
    get_property(pellix_unsigned GLOBAL PROPERTY PELLIX_UNSIGNED_PROGRAM)
    get_property(pellix_signed GLOBAL PROPERTY PELLIX_SIGNED_PROGRAM)
    if(pellix_signed)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${pellix_staged}" "${pellix_unsigned}"
            RESULT_VARIABLE pellix_differs)
        if(pellix_differs)
            message(FATAL_ERROR "signing: the ${CPACK_GENERATOR} package stages another program than the one signed")
        endif()
        file(COPY_FILE "${pellix_signed}" "${pellix_staged}")
        return()
    endif()
    file(COPY_FILE "${pellix_staged}" "${pellix_unsigned}")
    execute_process(COMMAND sh "${pellix_signer}" ${pellix_program_mode} "${pellix_staged}"
        COMMAND_ERROR_IS_FATAL ANY)
    file(COPY_FILE "${pellix_staged}" "${pellix_unsigned}.signed")
    set_property(GLOBAL PROPERTY PELLIX_SIGNED_PROGRAM "${pellix_unsigned}.signed")
    return()
endif()

# Said once for the run, not once for each package.
get_property(pellix_said GLOBAL PROPERTY PELLIX_SIGNING_SAID)
set_property(GLOBAL PROPERTY PELLIX_SIGNING_SAID TRUE)

get_filename_component(pellix_program_name "${CPACK_PELLIX_PROGRAM}" NAME)
set(pellix_program_sig "${CPACK_PACKAGE_FILE_NAME}-${pellix_program_name}.sig")
set(pellix_uninstaller_sig "${CPACK_PACKAGE_FILE_NAME}-Uninstall.exe.sig")
set(pellix_installer_sig "${CPACK_PACKAGE_FILE_NAME}.exe.sig")

if(NOT "$ENV{PELLIX_SIGN_PFX}" STREQUAL "")
    set(pellix_mode --detach)
    set(pellix_sig_dir "${CPACK_PACKAGE_DIRECTORY}")
    if(NOT pellix_said)
        message(STATUS "signing: the program, the uninstaller and the installer, with $ENV{PELLIX_SIGN_PFX}")
        # Signatures of an earlier run would be published with these packages.
        file(REMOVE "${pellix_sig_dir}/${pellix_program_sig}" "${pellix_sig_dir}/${pellix_uninstaller_sig}"
            "${pellix_sig_dir}/${pellix_installer_sig}")
    endif()
    # The name and web address that Windows shows for the signed files,
    # unless the caller chose others.
    if(NOT DEFINED ENV{PELLIX_SIGN_DESCRIPTION})
        set(ENV{PELLIX_SIGN_DESCRIPTION} "${CPACK_NSIS_PACKAGE_NAME}")
    endif()
    if(NOT DEFINED ENV{PELLIX_SIGN_URL})
        set(ENV{PELLIX_SIGN_URL} "${CPACK_PACKAGE_HOMEPAGE_URL}")
    endif()
elseif(NOT "$ENV{PELLIX_SIGNATURES}" STREQUAL "")
    set(pellix_mode --attach)
    get_filename_component(pellix_sig_dir "$ENV{PELLIX_SIGNATURES}" ABSOLUTE)
    foreach(sig IN ITEMS pellix_program_sig pellix_uninstaller_sig pellix_installer_sig)
        if(NOT EXISTS "${pellix_sig_dir}/${${sig}}")
            message(FATAL_ERROR "signing: PELLIX_SIGNATURES has no ${${sig}}")
        endif()
    endforeach()
    if(NOT pellix_said)
        message(STATUS "signing: attaching the signatures in ${pellix_sig_dir}")
    endif()
else()
    if(NOT pellix_said)
        message(STATUS "signing: PELLIX_SIGN_PFX names no certificate, so the Windows packages are unsigned")
    endif()
    return()
endif()

get_filename_component(pellix_signer "${CMAKE_CURRENT_LIST_DIR}/sign-windows.sh" ABSOLUTE)
set(pellix_program_mode ${pellix_mode} "${pellix_sig_dir}/${pellix_program_sig}")
set_property(GLOBAL PROPERTY PELLIX_UNSIGNED_PROGRAM
    "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/${pellix_program_name}.unsigned")
list(APPEND CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_FILE}")

if(CPACK_GENERATOR STREQUAL "NSIS")
    # makensis runs these commands through the shell once it has written the
    # uninstaller and the installer, with %1 the file, and fails unless they
    # end with exit code 0 (NSIS 3.08 or later). A $ is NSIS's own sign.
    string(REPLACE "$" "$$" pellix_nsis_signer "sh \"${pellix_signer}\" ${pellix_mode}")
    string(REPLACE "$" "$$" pellix_nsis_dir "${pellix_sig_dir}")
    string(APPEND CPACK_NSIS_DEFINES "
  !uninstfinalize '${pellix_nsis_signer} \"${pellix_nsis_dir}/${pellix_uninstaller_sig}\" \"%1\"' = 0
  !finalize '${pellix_nsis_signer} \"${pellix_nsis_dir}/${pellix_installer_sig}\" \"%1\"' = 0")
endif()
