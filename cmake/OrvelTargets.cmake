# A unity build (ORVEL_UNITY_BUILD): target's sources compiled ORVEL_UNITY_BATCH at a time as one file, so the
# headers they share (the toolkit's above all, and the standard library's) are read once a batch instead of
# once a source. The sources of cmake/OrvelUnityApart.cmake are compiled alone all the same.
include(OrvelUnityApart)
function(orvel_unity_build target)
  if(NOT ORVEL_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVEL_UNITY_BATCH})
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST ORVEL_UNITY_APART)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# One static library per source folder. Sources are picked up by glob so that
# a new module is one new .cpp/.h pair; dependencies are named per folder so
# the layering stays visible in the build.
function(orvel_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(orvel_${name} STATIC ${srcs})
    orvel_unity_build(orvel_${name})
    target_include_directories(orvel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(orvel_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A folder whose modules are all header-only (or not written yet).
    add_library(orvel_${name} INTERFACE)
    target_include_directories(orvel_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(orvel_${name} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# The compile options of the test programs' own code (the tests and their rigs; the libraries under test keep
# the build type's). With ORVEL_TEST_CODE_O1: -O1 after the build type's -O2, which it overrides, and -Og
# under the sanitizers, where the instrumentation makes -O1 dear to compile (the library file's test: 22 s of
# CPU at -O1, 15 s at -Og, on a busy machine) and -Og still runs the tests' own loops optimised.
# GoogleTest's headers are not precompiled: on the build machine loading the precompiled header cost more
# system time than parsing the headers saves (CPU of the 152 test files, load 13 to 19: 1,425 s with it
# beside 1,070 s without).
function(orvel_test_code target)
  if(ORVEL_TEST_CODE_O1)
    if(ORVEL_SANITIZE OR ORVEL_TSAN)
      target_compile_options(${target} PRIVATE -Og)
    else()
      target_compile_options(${target} PRIVATE -O1)
    endif()
  endif()
endfunction()

# One GoogleTest executable per tested folder: tests/<folder>/*.cpp, each test a process of its own.
#   SERIAL: its tests run alone (tests on a real-time paced device must not share the machine with the rest
#     of the suite).
#   OWN_DISPLAY: each test process gets an X display no other test uses meanwhile, and a HOME of its own
#     (scripts/with_private_display.sh): tests that click and type with the display's pointer and keyboard,
#     or look for their windows on the screen, then run beside each other and beside the rest of the suite.
#   ALONE <gtest filter>: the tests it names run alone all the same: they judge the wall-clock time the code
#     takes (a window's close, an idle window's pace), which tests running beside them would stretch.
#   JACK <gtest filter>: the tests it names start a JACK server of their own: no two of them run at once
#     (orvel_jack_server_tests says why).
function(orvel_test_folder folder)
  cmake_parse_arguments(ARG "SERIAL;OWN_DISPLAY" "ALONE;JACK" "DEPS" ${ARGN})
  if(NOT ORVEL_BUILD_ENGINE_TESTS AND folder IN_LIST ORVEL_ENGINE_TEST_FOLDERS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${folder} ${srcs})
  target_link_libraries(test_${folder} PRIVATE ${ARG_DEPS} orvel_testsupport
                        GTest::gtest GTest::gmock GTest::gtest_main)
  orvel_test_code(test_${folder})
  # Every test has a bound: a hang fails the run instead of stalling CI.
  # ThreadSanitizer runs the same work several times slower: its tests' waits grow with it
  # (tests/support/wait_bounds.h), and so does the bound on the whole test.
  set(timeout 120)
  if(ORVEL_TSAN)
    set(timeout 900)
  endif()
  # Labelled by folder, so that a run can pick layers (ctest -L / -LE).
  set(properties TIMEOUT ${timeout} ENVIRONMENT "ORVEL_TEST=1" LABELS ${folder})
  if(ARG_OWN_DISPLAY)
    # CTest runs each test through it (gtest_discover_tests takes it as the program's launcher), with one
    # of the displays scripts/test.sh offers as resources when there are any.
    set_property(TARGET test_${folder} PROPERTY CROSSCOMPILING_EMULATOR
                 ${PROJECT_SOURCE_DIR}/scripts/with_private_display.sh)
    list(APPEND properties RESOURCE_GROUPS displays:1)
  endif()
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  # Each test is discovered once: the ALONE ones run alone, the JACK ones (not ALONE) under the JACK lock.
  set(rest "")
  if(ARG_ALONE)
    list(APPEND rest ${ARG_ALONE})
    gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_ALONE}"
                         PROPERTIES ${properties} RUN_SERIAL TRUE)
  endif()
  if(ARG_JACK)
    list(APPEND rest ${ARG_JACK})
    set(jack "${ARG_JACK}")
    if(ARG_ALONE)
      set(jack "${ARG_JACK}-${ARG_ALONE}")
    endif()
    gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60 TEST_FILTER "${jack}"
                         PROPERTIES ${properties} RUN_SERIAL ${serial} RESOURCE_LOCK jack_server)
  endif()
  if(rest)
    list(JOIN rest ":" rest)
    gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${rest}"
                         PROPERTIES ${properties} RUN_SERIAL ${serial})
  else()
    gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties} RUN_SERIAL ${serial})
  endif()
endfunction()

# Discovers target's tests, those named by the gtest filter `jack` under a lock of their own (JACK above):
# each starts a private JACK server, which takes about 40 MB of /dev/shm from its start and more as clients
# come, and a build machine's /dev/shm may hold no more than one (a server that finds it full dies under
# its clients). ARGN: the discovery's PROPERTIES.
function(orvel_jack_server_tests target jack)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${jack}" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${jack}" ${ARGN} RESOURCE_LOCK jack_server)
endfunction()

# One benchmark program per file in bench/.
function(orvel_benchmark file)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(stem ${file} NAME_WE)
  add_executable(bench_${stem} ${file})
  target_link_libraries(bench_${stem} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Lets the vectoriser take loops of any trip count in target (GCC's cost model at -O2 only takes loops
# whose trip count is a multiple of the vector width). The option is GCC's own: other compilers (the
# fuzz build's clang) vectorise such loops already and would refuse it.
function(orvel_vectorise_any_trip_count target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fvect-cost-model=dynamic)
  endif()
endfunction()
