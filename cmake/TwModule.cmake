# tw_module(<name> [SOURCES ...] DEPS ... [TEST_DEPS ...])
# A static library tw_<name> with host/ as its include root. Without SOURCES, every *.cpp in the
# module's folder is compiled (so adding a file needs no edit here). When the module has a tests/
# folder with *_test.cpp files and the build has tests (TW_TESTS), one GoogleTest executable
# tw_<name>_tests is registered with ctest.
function(tw_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;TEST_DEPS" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(tw_${name} STATIC ${M_SOURCES})
  target_include_directories(tw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/host ${TW_GENERATED})
  target_link_libraries(tw_${name} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY TW_MODULE_LIBS tw_${name})
  tw_module_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests ${M_TEST_DEPS})
endfunction()

# tw_module_tests(<name> <folder> [deps...]): the test executable of a module, in builds with tests.
function(tw_module_tests name folder)
  if(NOT TW_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  if(tests)
    add_executable(tw_${name}_tests ${tests})
    target_link_libraries(tw_${name}_tests PRIVATE tw_${name} tw_testing ${ARGN} GTest::gmock GTest::gtest_main)
    target_compile_definitions(tw_${name}_tests PRIVATE
      TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TW_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(tw_${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TW_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
