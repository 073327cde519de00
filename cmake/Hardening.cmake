# The protections that Debian builds its packages with (dpkg-buildflags with
# hardening=+all), for every build of the program: stated here rather than
# read from dpkg-buildflags, whose Debian 12 version lacks stack clash and
# control-flow protection, and which the Windows build has no equivalent of.
# The packages' checks hold the built files to them (hardening-check on
# Linux, scripts/hardening/root/pe-hardening.py on Windows).
if(MSVC)
    return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

add_compile_options(-fstack-protector-strong -fstack-clash-protection
                    -Wformat -Werror=format-security)
# Control-flow protection: Intel's CET on x86-64; on 64-bit ARM, pointer
# authentication of return addresses and branch targets (PAC and BTI), as
# Debian's hardening=+branch gives there.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    add_compile_options(-fcf-protection=full)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    add_compile_options(-mbranch-protection=standard)
endif()

# Fortified library calls need the optimiser, and would hide from the
# sanitizers the very overflows they are there to find. Level 3 (glibc 2.34
# and later, MinGW-w64 alike, as Qt's own build uses it) also checks buffers
# whose size is known only when the program runs. A compiler that defines
# the macro of its own accord is overruled, not redefined.
if(NOT PELLIX_SANITIZE)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
endif()

if(WIN32)
    # Address-space layout randomisation with 64-bit addresses, and no code
    # run from data pages: binutils' defaults today, stated so that they stay.
    add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
else()
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
