# Cross build for 32-bit Windows with the MinGW-w64 i686 compiler (Debian:
# g++-mingw-w64-i686). The posix thread flavour gives the standard library
# its threads; libgcc, libstdc++ and winpthread are linked in statically, so
# indexcon.exe and portlink.dll need only the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(INDEXCON_MINGW_TRIPLET i686-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${INDEXCON_MINGW_TRIPLET}-gcc-posix ${INDEXCON_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${INDEXCON_MINGW_TRIPLET}-g++-posix ${INDEXCON_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${INDEXCON_MINGW_TRIPLET}-windres)
find_program(CMAKE_OBJDUMP NAMES ${INDEXCON_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${INDEXCON_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12's -Wrestrict misreads std::string's own copies at -O2 (GCC bug
# 105329); the warning says nothing about this project's code.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Test programs built here run under Wine when it is there.
find_program(INDEXCON_WINE NAMES wine)
if(INDEXCON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INDEXCON_WINE})
endif()

# Header-only libraries of the build machine that work with MinGW as they
# are (CLI11, the command line; nlohmann-json, the simulation's report;
# toml++, the machine file) come
# through cmake/mingw-packages, which shows the cross compiler their headers
# and nothing else of /usr/include.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages/CLI11 CACHE PATH "CLI11 for the cross build")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages/nlohmann_json
    CACHE PATH "nlohmann-json for the cross build")
set(tomlplusplus_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages/tomlplusplus
    CACHE PATH "toml++ for the cross build, header-only")
