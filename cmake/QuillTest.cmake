# quill_add_test(NAME SOURCES ... LIBS ... [QT_MAIN] [PLATFORM qt-platform])
# One GoogleTest executable per subsystem, each case registered with CTest.
# QT_MAIN links tests/support/qt_test_main.cpp, which creates a QApplication
# on the offscreen platform before the tests run. Each case is labelled with
# the executable's name (ctest -L), so that CI can run chosen suites.
# PLATFORM replaces "offscreen" (for example to give the offscreen platform a
# configuration of screens).
function(quill_add_test name)
  cmake_parse_arguments(T "QT_MAIN" "PLATFORM" "SOURCES;LIBS" ${ARGN})
  if(NOT T_PLATFORM)
    set(T_PLATFORM offscreen)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(T_QT_MAIN)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Widgets GTest::gtest)
    target_compile_definitions(${name} PRIVATE QUILL_QPA_PLATFORM="${T_PLATFORM}")
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=${T_PLATFORM} TIMEOUT 300 LABELS ${name})
endfunction()
