# nlohmann-json for the MinGW cross build: the build machine's header-only
# package, its headers linked into a folder of their own, as for CLI11.
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(INDEXCON_NLOHMANN_JSON_HEADERS nlohmann/json.hpp PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT INDEXCON_NLOHMANN_JSON_HEADERS)
    set(nlohmann_json_FOUND FALSE)
    set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found (Debian: nlohmann-json3-dev)")
    return()
  endif()
  set(_json_only ${CMAKE_BINARY_DIR}/nlohmann-json-headers)
  file(MAKE_DIRECTORY ${_json_only})
  file(CREATE_LINK ${INDEXCON_NLOHMANN_JSON_HEADERS}/nlohmann ${_json_only}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${_json_only})
endif()
set(nlohmann_json_FOUND TRUE)
