# The layering rules of the build: logic targets link no Qt Widgets (windows
# live in the <folder>_ui targets on top of them), and every dependency
# between the folders of src/ points down the house (ZQ_FLOORS).
#
# At configure time zq_write_link_closures() writes, for every logic target,
# every target and library it links directly or through other targets. The
# test "layers.logic_links_no_widgets" runs this file as a script on that
# list (cmake -DCLOSURES=<file> -P ZqLayers.cmake) and fails when a logic
# target reaches Qt6::Widgets.
#
# The test "layers.includes_point_down" runs it on the sources
# (cmake -DSOURCES=<src> -P ZqLayers.cmake): a file of src/<folder>/ may
# include the headers of its own folder and of the floors below it only, so a
# program or library never reaches up (or across a floor) to a neighbour.

set(ZQ_LOGIC_TARGETS platform standins_batch standins_archiver standins_scheduler standins_sqlserver standins_sqlcmd ado data session engine remote activitybar lookup lookupbox console app)

# The floors of src/, lowest first; the folders of one floor do not include
# each other.
set(ZQ_FLOORS platform standins ado data session "engine remote lookup lookupbox activitybar" console app)

function(zq_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    # Generator expressions that only wrap a name ($<LINK_ONLY:x>) still link x.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t STREQUAL "" OR t MATCHES "^\\$<" OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(TARGET ${t})
      get_target_property(real ${t} ALIASED_TARGET)
      if(real)
        list(APPEND queue ${real})
      endif()
      get_target_property(type ${t} TYPE)
      foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        if(prop STREQUAL "LINK_LIBRARIES" AND type STREQUAL "INTERFACE_LIBRARY")
          continue()
        endif()
        get_target_property(libs ${t} ${prop})
        if(libs)
          list(APPEND queue ${libs})
        endif()
      endforeach()
    endif()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(zq_write_link_closures file)
  set(text "")
  foreach(t ${ZQ_LOGIC_TARGETS})
    if(TARGET ${t})
      zq_link_closure(${t} deps)
      string(APPEND text "${t}: ${deps}\n")
    endif()
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# Script mode: check a written list.
if(CMAKE_SCRIPT_MODE_FILE AND CLOSURES)
  file(STRINGS ${CLOSURES} lines)
  if(NOT lines)
    message(FATAL_ERROR "no logic targets listed in ${CLOSURES}")
  endif()
  set(bad "")
  foreach(line ${lines})
    if(line MATCHES "^([^:]+):(.*)$")
      set(name ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_2 MATCHES "(^|[ ;])Qt[0-9]*::Widgets($|[ ;])")
        string(APPEND bad " ${name}")
      endif()
    endif()
  endforeach()
  if(bad)
    message(FATAL_ERROR "logic targets that link Qt Widgets:${bad} (windows belong in <folder>_ui)")
  endif()
  message(STATUS "no logic target links Qt Widgets")
endif()

# Script mode: check the includes of a source tree.
if(CMAKE_SCRIPT_MODE_FILE AND SOURCES)
  set(rank 0)
  foreach(floor ${ZQ_FLOORS})
    string(REPLACE " " ";" folders "${floor}")
    foreach(f ${folders})
      set(floor_of_${f} ${rank})
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${SOURCES} ${SOURCES}/*.h ${SOURCES}/*.cpp)
  if(NOT files)
    message(FATAL_ERROR "no sources under ${SOURCES}")
  endif()
  set(bad "")
  foreach(file ${files})
    string(REGEX MATCH "^[^/]+" folder "${file}")
    if(NOT DEFINED floor_of_${folder})
      message(FATAL_ERROR "src/${folder} is on no floor of ZQ_FLOORS (cmake/ZqLayers.cmake)")
    endif()
    file(STRINGS ${SOURCES}/${file} lines REGEX "^#include \"[a-z]+/")
    foreach(line ${lines})
      string(REGEX MATCH "^#include \"([a-z]+)/" m "${line}")
      set(target ${CMAKE_MATCH_1})
      if(target STREQUAL folder OR NOT DEFINED floor_of_${target})
        continue()
      endif()
      if(NOT floor_of_${target} LESS floor_of_${folder})
        string(APPEND bad "\n  ${file} -> ${target}")
      endif()
    endforeach()
  endforeach()
  if(bad)
    message(FATAL_ERROR "includes that point up or across a floor:${bad}")
  endif()
  message(STATUS "every include points down")
endif()
