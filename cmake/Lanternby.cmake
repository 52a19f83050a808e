# Helpers shared by every directory of the build.

# The web build has no system include path; give it nlohmann-json alone.
set(LANTERNBY_JSON_INCLUDE ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${LANTERNBY_JSON_INCLUDE})
if(NOT EXISTS ${LANTERNBY_JSON_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${LANTERNBY_JSON_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(lanternby_json INTERFACE)
target_include_directories(lanternby_json SYSTEM INTERFACE ${LANTERNBY_JSON_INCLUDE})
# The interface never throws: parse with allow_exceptions = false and check results.
target_compile_definitions(lanternby_json INTERFACE JSON_NOEXCEPTION=1)

# lanternby_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable; every TEST becomes its own CTest test.
function(lanternby_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(properties ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# lanternby_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target, built only in the fuzz configuration (make fuzz).
function(lanternby_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LANTERNBY_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  set_property(GLOBAL APPEND PROPERTY LANTERNBY_FUZZERS ${name})
endfunction()
