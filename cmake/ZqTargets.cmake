# Shared helpers for the project's targets.

set(ZQ_WARNINGS -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wno-unused-parameter)

function(zq_warnings target)
  target_compile_options(${target} PRIVATE ${ZQ_WARNINGS})
  if(ZQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zq_library(<name> DEPS <targets...>)
# One static library per src/ folder; every .cpp, .h and .ui below the folder
# (subfolders included) belongs to it, except its "tools" (programs of their
# own) and "ui" (its windows: a <name>_ui target of their own, made with
# zq_ui_library in ui/CMakeLists.txt, on top of the logic).
function(zq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  # Programs of their own live in a "tools" subfolder and are not library code.
  list(FILTER srcs EXCLUDE REGEX "/tools/")
  string(LENGTH "${CMAKE_CURRENT_SOURCE_DIR}/" base_len)
  set(kept)
  foreach(f ${srcs})
    string(SUBSTRING "${f}" ${base_len} -1 rel)
    if(NOT rel MATCHES "^ui/")
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(srcs ${kept})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
  zq_warnings(${name})
endfunction()

# zq_ui_library(<name> DEPS <targets...>)
# A subsystem's windows (src/<folder>/ui/): Designer forms and the classes
# that wire them to the logic target they depend on.
function(zq_ui_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Widgets)
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
  zq_warnings(${name})
endfunction()

# zq_test_suite(<folder> DEPS <targets...>)
# One test program per tests/ folder: every *_test.cpp in it, with the shared
# support library and its QApplication main.
function(zq_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(exe ${folder}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE zq_test_support ${ARG_DEPS})
  zq_warnings(${exe})
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZQ_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
    DISCOVERY_TIMEOUT 60)
endfunction()

# zq_link_by_includes(<target> <source>)
# Links <target> with the project libraries whose headers <source> includes
# ("engine/x.h" -> engine, "console/ui/x.h" -> console_ui, "standins/batch/x.h"
# -> standins_batch), so a small program links only what it uses.
function(zq_link_by_includes target source)
  file(STRINGS ${source} lines REGEX "^#include \"[a-z]+/")
  set(libs)
  foreach(line ${lines})
    string(REGEX MATCH "^#include \"([a-z]+)/([a-z]+/)?" m "${line}")
    set(folder ${CMAKE_MATCH_1})
    set(sub ${CMAKE_MATCH_2})
    if(folder STREQUAL "support")
      continue()
    endif()
    if(folder STREQUAL "standins")
      string(REGEX REPLACE "/$" "" sub "${sub}")
      list(APPEND libs standins_${sub})
    elseif(sub STREQUAL "ui/")
      list(APPEND libs ${folder}_ui)
    else()
      list(APPEND libs ${folder})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  foreach(lib ${libs})
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "${source} includes a header of ${lib}, which is no library of the project")
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# zq_test_at_scale(<folder> <gtest filter>): the suite's window tests once
# more at a 1.25 scale factor, as a desktop with larger text shows them.
function(zq_test_at_scale folder filter)
  add_test(NAME ${folder}.escala_1_25 COMMAND ${folder}_tests --gtest_filter=${filter}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${folder}.escala_1_25 PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.25;ZQ_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()

# zq_test_on_screen_1366x768(<folder> <gtest filter>): the suite's window
# tests once more on a 1366x768 screen, the smallest the suite's
# installations run on (the offscreen platform's own is 800x600).
function(zq_test_on_screen_1366x768 folder filter)
  add_test(NAME ${folder}.pantalla_1366x768 COMMAND ${folder}_tests --gtest_filter=${filter}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${folder}.pantalla_1366x768 PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/fixtures/pantallas/1366x768.json;ZQ_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()
