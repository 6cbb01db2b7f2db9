# toml++ for the MinGW cross build: the build machine's headers, used
# header-only (the Debian package's shared library is for the build machine),
# linked into a folder of their own as for CLI11.
if(NOT TARGET tomlplusplus::tomlplusplus)
  find_path(INDEXCON_TOMLPLUSPLUS_HEADERS toml++/toml.h PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT INDEXCON_TOMLPLUSPLUS_HEADERS)
    set(tomlplusplus_FOUND FALSE)
    set(tomlplusplus_NOT_FOUND_MESSAGE "toml++/toml.h not found (Debian: libtomlplusplus-dev)")
    return()
  endif()
  set(_toml_only ${CMAKE_BINARY_DIR}/tomlplusplus-headers)
  file(MAKE_DIRECTORY ${_toml_only})
  file(CREATE_LINK ${INDEXCON_TOMLPLUSPLUS_HEADERS}/toml++ ${_toml_only}/toml++ SYMBOLIC)
  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${_toml_only}
                        INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)
endif()
set(tomlplusplus_FOUND TRUE)
