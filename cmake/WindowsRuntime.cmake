# What a program of the Windows build loads besides Windows itself: the Qt
# libraries and plugins, and the MinGW-w64 compiler's runtime DLLs. The
# packages install them beside the program; the tests find them under Wine.
#
#   PELLIX_QT_BIN_DIR          folder of Qt's DLLs
#   PELLIX_QT_PLUGIN_DIR       folder of Qt's plugins
#   PELLIX_MINGW_RUNTIME_DLLS  full paths of the compiler's runtime DLLs

set(PELLIX_QT_BIN_DIR "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
set(PELLIX_QT_PLUGIN_DIR "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")

set(PELLIX_MINGW_RUNTIME_DLLS "")
if(MINGW)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(path "${path}" REALPATH)
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "The compiler's runtime library ${dll} was not found")
        endif()
        list(APPEND PELLIX_MINGW_RUNTIME_DLLS "${path}")
    endforeach()
endif()
