# Shared build settings and the helpers every folder uses.

add_library(pressa_warnings INTERFACE)
target_compile_options(pressa_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Wshadow -Woverloaded-virtual -Wnon-virtual-dtor)
target_compile_definitions(pressa_warnings INTERFACE _FILE_OFFSET_BITS=64)
option(PRESSA_WERROR "Treat warnings as errors (CI does)" OFF)
if(PRESSA_WERROR)
  target_compile_options(pressa_warnings INTERFACE -Werror)
endif()

# The fuzz build (clang): every library carries libFuzzer's coverage hooks; tests/fuzz links
# the engine itself into its targets.
option(PRESSA_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)
if(PRESSA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PRESSA_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(PRESSA_SANITIZE)
  add_compile_options(-fsanitize=${PRESSA_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${PRESSA_SANITIZE})
  if(PRESSA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# pressa_library(NAME SOURCES... [DEPS libs...]): one static library per folder.
function(pressa_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE pressa_warnings)
endfunction()

# Every test binary that must also run under ThreadSanitizer is collected here.
if(NOT TARGET pressa_tsan_tests)
  add_custom_target(pressa_tsan_tests)
endif()

# pressa_test(NAME SOURCES... [DEPS libs...] [TSAN] [OWN_DISPLAY] [SCREEN WxHxD] [LABELS l...] [TIMEOUT s])
# OWN_DISPLAY: the suite runs on an X display of its own (it changes the display for others,
# e.g. by running a window manager on it). SCREEN: that display's screen, when the suite's
# windows need more room than the shared one gives (windows never open larger than the screen).
function(pressa_test name)
  cmake_parse_arguments(ARG "TSAN;OWN_DISPLAY" "TIMEOUT;SCREEN" "SOURCES;DEPS;LABELS" ${ARGN})
  if(ARG_SCREEN)
    set(ARG_OWN_DISPLAY ON)
  else()
    set(ARG_SCREEN 1600x1000x24)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pressa_test_support GTest::gtest GTest::gmock pressa_warnings)
  set(labels ${ARG_LABELS})
  if(ARG_TSAN)
    list(APPEND labels tsan)
    add_dependencies(pressa_tsan_tests ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # Suites that show real windows (named *gtk*, or labelled gui) share the one display of a
  # test run: they would take the keyboard focus from each other, so they run one at a time.
  if(name MATCHES "gtk" AND NOT "gui" IN_LIST labels)
    list(APPEND labels gui)
  endif()
  if(ARG_OWN_DISPLAY)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 ${ARG_SCREEN} -noreset" $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  if("gui" IN_LIST labels)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display_focus)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "PRESSA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# pressa_test_folder(PREFIX libs... [LARGE_SCREEN stems...]): every *_test.cpp in the calling
# folder becomes one test binary PREFIX_<stem> linking the libs; *_mt_test.cpp also runs under
# ThreadSanitizer; the LARGE_SCREEN suites run on a display of their own with a large screen.
function(pressa_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "LARGE_SCREEN" ${ARGN})
  file(GLOB suite_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS suite_sources)
    get_filename_component(stem ${src} NAME_WE)
    set(extra)
    if(stem MATCHES "_mt_test$")
      set(extra TSAN)
    endif()
    if(stem IN_LIST ARG_LARGE_SCREEN)
      list(APPEND extra SCREEN 3840x2400x24)
    endif()
    pressa_test(${prefix}_${stem} SOURCES ${src} DEPS ${ARG_UNPARSED_ARGUMENTS} ${extra})
  endforeach()
endfunction()
