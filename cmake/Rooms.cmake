# indexcon_room(NAME DEPS...) builds src/NAME/*.cpp into the static library
# indexcon_NAME; headers are included as "NAME/header.h" from src/.
function(indexcon_room name)
  file(GLOB room_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(room_sources)
    add_library(indexcon_${name} STATIC ${room_sources})
    target_include_directories(indexcon_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(indexcon_${name} PUBLIC ${ARGN})
  else()
    add_library(indexcon_${name} INTERFACE)
    target_include_directories(indexcon_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(indexcon_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# indexcon_room_tests(NAME LIBS...) builds tests/NAME/*.cpp into one test
# program test_NAME and registers its cases with CTest.
function(indexcon_room_tests name)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(test_sources)
    add_executable(test_${name} ${test_sources})
    target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
