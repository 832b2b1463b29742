# Sources of a library are the .cpp files under its folders; adding a file needs no CMake edit.
function(vc_glob_sources out)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The sources of a target in one folder compile as one translation unit, so that the headers they
# share are parsed once per folder: file-local names must differ within a folder.
function(vc_unity_by_folder target)
  foreach(src IN LISTS ARGN)
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH group ${PROJECT_SOURCE_DIR} ${dir})
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# The sources of a library of many folders compile as `count` translation units: its folders, in
# the order of their names, are cut into `count` runs of about the same size of source, each a unit.
# Most of a unit's compile time goes to the inline and template code its sources share (containers,
# JSON and signals of the library's types), generated once per unit: Core's folders in four units
# take 30% less time to compile than one unit per folder. File-local names must differ within the
# library.
function(vc_unity_by_size target count)
  set(folders)
  foreach(src IN LISTS ARGN)
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${folder}" key)
    file(SIZE ${src} bytes)
    if(NOT DEFINED size_${key})
      set(size_${key} 0)
      list(APPEND folders ${folder})
    endif()
    math(EXPR size_${key} "${size_${key}} + ${bytes}")
    list(APPEND sources_${key} ${src})
  endforeach()
  list(SORT folders)
  set(total 0)
  foreach(folder IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    math(EXPR total "${total} + ${size_${key}}")
  endforeach()
  # A folder goes to the run its middle falls in.
  set(before 0)
  foreach(folder IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    math(EXPR unit "(2 * ${before} + ${size_${key}}) * ${count} / (2 * ${total})")
    math(EXPR before "${before} + ${size_${key}}")
    set_source_files_properties(${sources_${key}} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${unit})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Test support code (the loopback fakes, the test certificates) needs no heavy optimisation: -O1
# roughly halves its compile time in Release.
function(vc_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  vc_sanitize_test_code(${target})
endfunction()

# Sanitized builds check the tests' own code and the fakes with AddressSanitizer alone: the
# undefined-behaviour checks stay on the libraries under test, and in test code they cost two
# fifths of its compile time.
function(vc_sanitize_test_code target)
  if(VC_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# The standard and third-party headers most sources include, parsed once per target rather than
# once per folder: worth it for the targets of many folders (a target of one folder is one unit).
set(VC_COMMON_HEADERS <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <vector> <fmt/format.h> <boost/signals2/signal.hpp>
  <boost/asio/awaitable.hpp> <nlohmann/json.hpp>)
function(vc_precompile target)
  target_precompile_headers(${target} PRIVATE ${VC_COMMON_HEADERS} ${ARGN})
endfunction()

# One GoogleTest program per library, from every .cpp under the given test folders. OWN_MAIN: the
# folders bring their own main(); UNITS: the program compiles as that many units (vc_unity_by_size)
# rather than one per folder; ENV: more environment for every test.
function(vc_add_test_program name)
  cmake_parse_arguments(ARG "OWN_MAIN" "UNITS" "DIRS;LIBS;ENV" ${ARGN})
  vc_glob_sources(srcs ${ARG_DIRS})
  add_executable(${name} ${srcs})
  if(ARG_UNITS)
    vc_unity_by_size(${name} ${ARG_UNITS} ${srcs})
  else()
    vc_unity_by_folder(${name} ${srcs})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The tests' own code compiles without optimisation: the code under test is the libraries', and
  # -O0 takes a fifth less than -O1 to compile in Release, a quarter less than -Og in the sanitized
  # build. The fakes keep their optimisation: their loopback traffic sets the tests' run time.
  target_compile_options(${name} PRIVATE -O0)
  vc_sanitize_test_code(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(env "TZ=UTC;LC_ALL=C.UTF-8")
  foreach(e IN LISTS ARG_ENV)
    string(APPEND env ";${e}")
  endforeach()
  # Tests run where the compiler ran, so that a source path made relative by the compiler cache
  # (__FILE__ of golden tests) still names the source.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${env}")
endfunction()
