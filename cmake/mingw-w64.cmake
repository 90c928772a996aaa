# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, which std::thread and std::mutex need):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# scripts/build-windows.sh sets up the rest (GoogleTest for the target, the
# header-only libraries) and runs the tests under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SALVAGE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SALVAGE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SALVAGE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SALVAGE_MINGW_TRIPLET}-windres)

# The target's own libraries (zlib from libz-mingw-w64-dev) and what the
# build script installs for it (SALVAGE_WIN_DEPS: GoogleTest).
set(CMAKE_FIND_ROOT_PATH /usr/${SALVAGE_MINGW_TRIPLET})
if(DEFINED ENV{SALVAGE_WIN_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{SALVAGE_WIN_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under wine.
find_program(SALVAGE_WINE NAMES wine64 wine)
if(SALVAGE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SALVAGE_WINE})
endif()

# The C and C++ runtimes linked in, so that the programs and tests run
# without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
