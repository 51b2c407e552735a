# tw_module(<name> SOURCES ... DEPS ... [TEST_DEPS ...])
# A static library tw_<name> with host/ as its include root, and, when the module has a tests/
# folder with *_test.cpp files, one GoogleTest executable tw_<name>_tests registered with ctest.
function(tw_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;TEST_DEPS" ${ARGN})
  add_library(tw_${name} STATIC ${M_SOURCES})
  target_include_directories(tw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/host ${TW_GENERATED})
  target_link_libraries(tw_${name} PUBLIC ${M_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    add_executable(tw_${name}_tests ${tests})
    target_link_libraries(tw_${name}_tests PRIVATE tw_${name} tw_testing ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(tw_${name}_tests PRIVATE
      TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TW_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(tw_${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TW_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
