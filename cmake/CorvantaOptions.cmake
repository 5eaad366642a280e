# Compiler settings shared by every target of the project.

add_library(corvanta_options INTERFACE)
target_compile_options(corvanta_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety>
  $<$<BOOL:${CORVANTA_WERROR}>:-Werror>)

if(CORVANTA_SANITIZE)
  target_compile_options(corvanta_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvanta_options INTERFACE -fsanitize=address,undefined)
endif()

# add_corvanta_test(name SOURCES...) builds one GoogleTest binary and registers its cases.
function(add_corvanta_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvanta_test_support GTest::gtest GTest::gmock GTest::gtest_main corvanta_options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
