# Cross-compiles for 64-bit ARM Linux with Debian's cross-compilers, against
# the arm64 libraries that Debian's multiarch installs beside the machine's
# own (the arm64 build root, scripts/buildroot.sh --root arm64). Qt's tools
# that run during the build (moc, rcc, uic) are the machine's own. What runs
# the programs it makes (qemu-user, through binfmt_misc) is the root's to
# set up.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(PELLIX_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${PELLIX_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PELLIX_CROSS_TRIPLE}-g++)
# Multiarch: the libraries and CMake packages lie in /usr/lib/<triple>,
# the headers in /usr/include; the programs found are the machine's.
set(CMAKE_LIBRARY_ARCHITECTURE ${PELLIX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
