# Every tests/test_*.cpp of a folder becomes one GoogleTest program; each of its tests is
# one CTest test. Tests run headless and with their own settings folder.
function(varnola_add_tests folder)
  varnola_add_tests_in(${CMAKE_CURRENT_SOURCE_DIR} ${folder} ${ARGN})
endfunction()

# The same for the tests/ of another source folder (a view's own folder).
function(varnola_add_tests_in dir folder)
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests/test_*.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${folder}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      VARNOLA_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
      VARNOLA_BUILD_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      # One variable per property: gtest_discover_tests splits a value at its semicolons,
      # which dropped every variable after the first.
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 ENVIRONMENT_MODIFICATION "VARNOLA_ARTIFACTS=set:${CMAKE_BINARY_DIR}/artifacts")
  endforeach()
endfunction()
