# CPack lists the files it packs in the order in which the file system reads
# its staging folder, which differs from one machine, or file system, to the
# next, and so would the ZIP and the installer of one commit. This script
# puts them in one order, by name:
#
#   - as a pre-build script (CPACK_PRE_BUILD_SCRIPTS), once the files are
#     staged: the installer's File and Delete commands, sorted, in
#     CPACK_PELLIX_INSTALL_FILES and CPACK_PELLIX_DELETE_FILES, which the
#     NSIS template (NSIS.template.in) takes in place of CPack's own lists;
#   - as a post-build script (CPACK_POST_BUILD_SCRIPTS), once the ZIP is made:
#     CPack cannot be told the order of its entries, so strip-nondeterminism
#     sorts them (and sets their times to SOURCE_DATE_EPOCH, as they are).
#
# packaging/CMakeLists.txt names it for both.

if(DEFINED CPACK_PACKAGE_FILES)
    if(CPACK_GENERATOR STREQUAL "ZIP")
        find_program(PELLIX_STRIP_NONDETERMINISM strip-nondeterminism REQUIRED)
        foreach(package IN LISTS CPACK_PACKAGE_FILES)
            execute_process(COMMAND "${PELLIX_STRIP_NONDETERMINISM}" --type zip "${package}"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
    return()
endif()

if(NOT CPACK_GENERATOR STREQUAL "NSIS")
    return()
endif()
file(GLOB_RECURSE pellix_files LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
    "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT pellix_files)
set(pellix_install "")
set(pellix_delete "")
set(pellix_dirs "")
set(pellix_out "/")
foreach(pellix_file IN LISTS pellix_files)
    get_filename_component(pellix_dir "${pellix_file}" DIRECTORY)
    string(REPLACE "/" "\\" pellix_win_file "${pellix_file}")
    if(NOT pellix_dir STREQUAL pellix_out)
        set(pellix_out "${pellix_dir}")
        string(REPLACE "/" "\\" pellix_win_dir "${pellix_dir}")
        if(pellix_dir STREQUAL "")
            string(APPEND pellix_install "  SetOutPath \"$INSTDIR\"\n")
        else()
            string(APPEND pellix_install "  SetOutPath \"$INSTDIR\\${pellix_win_dir}\"\n")
        endif()
    endif()
    string(APPEND pellix_install "  File \"\${INST_DIR}\\${pellix_win_file}\"\n")
    string(APPEND pellix_delete "  Delete \"$INSTDIR\\${pellix_win_file}\"\n")
    # Every folder on the way, for the RMDirs below.
    while(NOT pellix_dir STREQUAL "")
        list(APPEND pellix_dirs "${pellix_dir}")
        get_filename_component(pellix_dir "${pellix_dir}" DIRECTORY)
    endwhile()
endforeach()
# The deepest folders first: a folder sorts after its parent.
list(REMOVE_DUPLICATES pellix_dirs)
list(SORT pellix_dirs)
list(REVERSE pellix_dirs)
foreach(pellix_dir IN LISTS pellix_dirs)
    string(REPLACE "/" "\\" pellix_win_dir "${pellix_dir}")
    string(APPEND pellix_delete "  RMDir \"$INSTDIR\\${pellix_win_dir}\"\n")
endforeach()
set(CPACK_PELLIX_INSTALL_FILES "${pellix_install}  SetOutPath \"$INSTDIR\"")
set(CPACK_PELLIX_DELETE_FILES "${pellix_delete}")
