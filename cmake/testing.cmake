# GoogleTest: Debian's build natively; its sources for the cross build.
if(ZARV_WINDOWS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(ZARV_GTEST GTest::gtest GTest::gmock)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gmock ALIAS gmock)
  endif()
else()
  find_package(GTest REQUIRED)
  set(ZARV_GTEST GTest::gtest GTest::gmock)
endif()

# The sanitizer build's tests run with these settings: the leak check on, with the system's
# own leaks (SDL, D-Bus) suppressed by the file in tests/, and stack traces for undefined
# behaviour. SDL draws its window surface through Mesa unless told not to; Mesa's driver is
# unloaded before the leak check, so its leaks could be told from none of ours, and the
# sanitizer build presents through X11 directly (the other builds test the usual path).
set(ZARV_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan_suppressions.txt"
  "UBSAN_OPTIONS=print_stacktrace=1"
  "SDL_FRAMEBUFFER_ACCELERATION=0")
function(zarv_apply_sanitizer_environment)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${ZARV_SANITIZER_ENVIRONMENT}")
  endif()
endfunction()
# Every CMakeLists.txt that adds tests calls this once; the settings go to all its tests when
# the folder is done.
macro(zarv_sanitizer_environment)
  if(ZARV_SANITIZE)
    cmake_language(DEFER CALL zarv_apply_sanitizer_environment)
  endif()
endmacro()
zarv_sanitizer_environment()

# One test program per folder under tests/: every *_test.cpp of the folder goes into it.
# A folder with a CMakeLists.txt of its own (for test doubles it builds) is added as well.
function(zarv_add_test_dir dir)
  get_filename_component(name ${dir} NAME)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(test_${name} PRIVATE zarv_platform ${ZARV_GTEST})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE ZARV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

file(GLOB ZARV_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${ZARV_TEST_DIRS})
  if(IS_DIRECTORY ${dir})
    if(EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
    zarv_add_test_dir(${dir})
  endif()
endforeach()

# The web and feedback tests both write and remove the service log beside the test programs,
# where the program keeps it; run side by side, one would read or delete the other's lines.
set_tests_properties(web feedback PROPERTIES RESOURCE_LOCK logs_beside_executable)

# The source folders' include order (a check of the sources themselves, so the native build
# runs it once).
if(NOT ZARV_WINDOWS)
  add_test(NAME include_layers COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check_layers.sh ${CMAKE_SOURCE_DIR})
endif()
