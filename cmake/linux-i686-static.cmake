# Cross build of indexcon-card for 32-bit x86 Linux as one static program
# (Debian: g++-i686-linux-gnu): the PC that holds the ISA card is often old,
# and a static program needs nothing of it but the kernel. The compiler's
# own floor is kept: i686 (Pentium Pro) with x87 arithmetic and no SSE, as
# the Windows build (cmake/X87Arithmetic.cmake rounds its doubles as on
# every other build).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(INDEXCON_LINUX_I686_TRIPLET i686-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES ${INDEXCON_LINUX_I686_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${INDEXCON_LINUX_I686_TRIPLET}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${INDEXCON_LINUX_I686_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12's -Wrestrict misreads std::string's own copies at -O2 on i686 (GCC
# bug 105329), as in the MinGW build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# A 64-bit x86 kernel runs the program as it is: built here, it is run here.
# The header-only libraries of the build machine (CLI11, nlohmann-json, and
# toml++ used header-only: Debian's shared library is the build machine's)
# come as for the MinGW build, each in a folder of its own, without the rest
# of /usr/include.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages/CLI11 CACHE PATH "CLI11 for the cross build")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages/nlohmann_json
    CACHE PATH "nlohmann-json for the cross build")
set(tomlplusplus_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages/tomlplusplus
    CACHE PATH "toml++ for the cross build, header-only")
