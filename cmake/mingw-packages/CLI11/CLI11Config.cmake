# CLI11 for the MinGW cross build: the build machine's header-only package,
# its headers linked into a folder of their own, because CLI11's own package
# file would put all of /usr/include (the Linux C library's headers) on the
# cross compiler's path.
if(NOT TARGET CLI11::CLI11)
  find_path(INDEXCON_CLI11_HEADERS CLI/CLI.hpp PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT INDEXCON_CLI11_HEADERS)
    set(CLI11_FOUND FALSE)
    set(CLI11_NOT_FOUND_MESSAGE "CLI/CLI.hpp not found (Debian: libcli11-dev)")
    return()
  endif()
  set(_cli11_only ${CMAKE_BINARY_DIR}/cli11-headers)
  file(MAKE_DIRECTORY ${_cli11_only})
  file(CREATE_LINK ${INDEXCON_CLI11_HEADERS}/CLI ${_cli11_only}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_cli11_only})
endif()
set(CLI11_FOUND TRUE)
