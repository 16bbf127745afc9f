# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix threads variant),
# into statically linked programs. ORVAN_WINDOWS_DEPS names the directory where the libraries
# built for Windows from Debian's sources are installed (scripts/build-windows builds them);
# zlib comes from Debian's libz-mingw-w64-dev. When Wine is installed, it runs the programs
# built (the tests through ctest, as on a Windows machine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVAN_MINGW_TRIPLE}-windres)

# Passed on to the compiler checks, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVAN_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVAN_MINGW_TRIPLE})
if(ORVAN_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ORVAN_WINDOWS_DEPS})
  # pkg-config sees only the libraries built for Windows.
  set(ENV{PKG_CONFIG_LIBDIR} ${ORVAN_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)

# One file with no other DLL than the system's: the C++ runtime and the threads library
# are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine without a display, without questions (no installers of its .NET and HTML engines)
# and without its diagnostics, in a Windows of its own in the build directory.
find_program(ORVAN_WINE NAMES wine wine64)
if(ORVAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
      "WINEDLLOVERRIDES=mscoree,mshtml=" ${ORVAN_WINE})
endif()
