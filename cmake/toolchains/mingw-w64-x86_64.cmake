# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 GCC, posix thread
# model (std::thread and std::mutex need it). The Qt for Windows is built with
# it and keeps a copy in its prefix, which Qt's own toolchain file loads for
# the project's windows preset, so both agree. What runs the programs it
# makes (Wine) is the preset's to say.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELLIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLIX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELLIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The same source gives the same bytes, wherever and whenever it is built: no
# link time in the PE header (the checksum follows), and no build folder in
# what __FILE__ leaves in the code. The times that rcc and strip write come
# from SOURCE_DATE_EPOCH, which the builds that ship set.
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp")
endforeach()
foreach(lang C CXX)
    string(APPEND CMAKE_${lang}_FLAGS_INIT
        " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
endforeach()
