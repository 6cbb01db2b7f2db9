# indexcon_room(NAME DEPS...) builds the .cpp files of the current folder into
# the static library indexcon_NAME, which links DEPS. Its headers are included
# by their path under src/ ("card/card_link.h", "platform/linux/tty_backend.h").
#
# Each library exports only its own headers: they are linked one by one into
# a folder of the build tree that holds nothing else. The links are PUBLIC, so
# a lower room's headers reach every room above it; what keeps a room to the
# rooms it names is a check at build time (indexcon_check_room_includes): a
# file that includes a header of a room its library does not declare stops
# the build.
function(indexcon_room name)
  indexcon_export_headers(${name} exported)
  indexcon_check_room_includes(${name} ${ARGN})

  file(GLOB room_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(room_sources)
    add_library(indexcon_${name} STATIC ${room_sources})
    target_include_directories(indexcon_${name} PUBLIC ${exported})
    target_link_libraries(indexcon_${name} PUBLIC ${ARGN})
  else()
    add_library(indexcon_${name} INTERFACE)
    target_include_directories(indexcon_${name} INTERFACE ${exported})
    target_link_libraries(indexcon_${name} INTERFACE ${ARGN})
  endif()
  add_dependencies(indexcon_${name} indexcon_${name}_includes)
endfunction()

# indexcon_check_room_includes(NAME DEPS...) adds the target
# indexcon_NAME_includes, which runs cmake/CheckRoomIncludes.cmake over the
# .cpp and .h files of the current folder whenever one of them changes.
function(indexcon_check_room_includes name)
  set(declared "")
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^indexcon_(.+)$")
      list(APPEND declared ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckRoomIncludes.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/includes_checked)
  string(REPLACE ";" "|" declared_arg "${declared}")
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOM=${name} -DALLOWED=${declared_arg}
            -DROOMS=${PROJECT_BINARY_DIR}/rooms -DFILES=${files_arg} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${files} ${script}
    COMMENT "Checking that room ${name} includes only the rooms it declares"
    VERBATIM)
  add_custom_target(indexcon_${name}_includes DEPENDS ${stamp})
endfunction()

# indexcon_export_headers(NAME OUT_VAR) links the headers of the current
# folder into a folder of their own for library NAME and sets OUT_VAR to it.
function(indexcon_export_headers name out_var)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(exported ${PROJECT_BINARY_DIR}/rooms/${name})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(MAKE_DIRECTORY ${exported}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(header_name ${header} NAME)
    file(CREATE_LINK ${header} ${exported}/${folder}/${header_name} SYMBOLIC)
  endforeach()
  set(${out_var} ${exported} PARENT_SCOPE)
endfunction()

# indexcon_room_tests(NAME LIBS...) builds tests/NAME/*.cpp into one test
# program test_NAME and registers its cases with CTest under the label "unit".
function(indexcon_room_tests name)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(test_sources)
    add_executable(test_${name} ${test_sources})
    target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_precompile_headers(test_${name} REUSE_FROM indexcon_test_pch)
    target_compile_options(test_${name} PRIVATE ${INDEXCON_TEST_PCH_OPTIONS})
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS unit)
  endif()
endfunction()
