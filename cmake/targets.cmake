# wirehub_library(<name> <dependency>...)
# The static library of the current folder of src/: every source file in it and below it.
function(wirehub_library name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
    target_link_libraries(${name} PUBLIC wirehub_headers ${ARGN})
endfunction()

# wirehub_test(<name> <dependency>...)
# The test program <name>_test of the current folder of tests/. CTest lists its cases as <name>.Suite.Case and runs
# each in a process of its own.
function(wirehub_test name)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_executable(${name}_test ${sources})
    # Tests wait for peers, not for the processor; they build in half the time without the optimiser.
    target_compile_options(${name}_test PRIVATE -O0)
    target_link_libraries(${name}_test PRIVATE ${ARGN} test_support GTest::gmock_main)
    gtest_discover_tests(${name}_test TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
endfunction()
