# quill_add_fuzz_target(NAME SOURCES ... LIBS ...)
# A libFuzzer executable (QUILL_FUZZ builds only). Its seed corpus lives in
# corpus/NAME beside the CMakeLists.txt that adds it; .ci/run replays it and
# fuzzes for a bounded time. The target joins `fuzz_targets`.
if(NOT TARGET fuzz_targets)
  add_custom_target(fuzz_targets)
endif()
function(quill_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(fuzz_targets ${name})
endfunction()
