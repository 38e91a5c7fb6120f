# The layering rule of the build: logic targets link no Qt Widgets (windows
# live in the <folder>_ui targets on top of them).
#
# At configure time zq_write_link_closures() writes, for every logic target,
# every target and library it links directly or through other targets. The
# test "layers.logic_links_no_widgets" runs this file as a script on that
# list (cmake -DCLOSURES=<file> -P ZqLayers.cmake) and fails when a logic
# target reaches Qt6::Widgets.

set(ZQ_LOGIC_TARGETS platform standins_batch standins_archiver standins_scheduler standins_sqlserver standins_sqlcmd ado data session engine remote activitybar lookup lookupbox console app)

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
