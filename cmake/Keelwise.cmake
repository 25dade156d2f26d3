# Project-wide helpers: warnings, library and test declarations.

function(keelwise_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
 -Wimplicit-fallthrough)
  if(KEELWISE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# keelwise_library(NAME <target> [SHARED] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One library per source folder; the folder's parent "src" is the include root, so headers are
# included as "platform/automation/variant.h", "diag/routine_stack.h" and so on.
function(keelwise_library)
  cmake_parse_arguments(KL "SHARED" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(KL_SHARED)
    add_library(${KL_NAME} SHARED ${KL_SOURCES})
  else()
    add_library(${KL_NAME} STATIC ${KL_SOURCES})
  endif()
  target_include_directories(${KL_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${KL_NAME} PUBLIC ${KL_DEPS} PRIVATE ${KL_PRIVATE_DEPS})
  keelwise_warnings(${KL_NAME})
  if(KEELWISE_FUZZ)
    target_compile_options(${KL_NAME} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# keelwise_test(NAME <target> SOURCES ... DEPS ... [LABELS ...])
# A GoogleTest executable registered with ctest. Its main (tests/support/test_main.cpp) sets
# QT_QPA_PLATFORM=offscreen, KEELWISE_SOURCE_DIR and KEELWISE_BUILD_DIR unless already set.
function(keelwise_test)
  cmake_parse_arguments(KT "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT TARGET keelwise_test_main)
    add_library(keelwise_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(keelwise_test_main PUBLIC GTest::gtest GTest::gmock)
    target_compile_definitions(keelwise_test_main PRIVATE
      KEELWISE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KEELWISE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  endif()
  add_executable(${KT_NAME} ${KT_SOURCES})
  target_link_libraries(${KT_NAME} PRIVATE ${KT_DEPS} keelwise_test_main)
  target_include_directories(${KT_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  keelwise_warnings(${KT_NAME})
  if(KT_LABELS)
    gtest_discover_tests(${KT_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${KT_LABELS}")
  else()
    gtest_discover_tests(${KT_NAME} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# keelwise_bench(NAME <target> SOURCES ... DEPS ...): built by the test command, never run by ctest.
function(keelwise_bench)
  cmake_parse_arguments(KB "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${KB_NAME} ${KB_SOURCES})
  target_link_libraries(${KB_NAME} PRIVATE ${KB_DEPS} benchmark::benchmark benchmark::benchmark_main)
  keelwise_warnings(${KB_NAME})
endfunction()

# keelwise_fuzz(NAME <target> SOURCES ... DEPS ...): a libFuzzer target, run briefly by the test command.
function(keelwise_fuzz)
  cmake_parse_arguments(KF "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${KF_NAME} ${KF_SOURCES})
  target_link_libraries(${KF_NAME} PRIVATE ${KF_DEPS})
  target_compile_options(${KF_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${KF_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY KEELWISE_FUZZERS ${KF_NAME})
endfunction()

# keelwise_program(<target>): one of the product's programs (keelwise-*): warnings, and the reader
# of the version record the program carries, which its --version prints
# (platform/system/build_note.h). The install rules install every program so named.
function(keelwise_program target)
  keelwise_warnings(${target})
  target_link_libraries(${target} PRIVATE kw_system)
endfunction()
