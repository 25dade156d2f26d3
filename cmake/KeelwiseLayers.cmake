# One-way layers: the project's libraries must link each other without a circle. A circle between
# static libraries links only by luck of order and hides which layer owns what, so the configure
# fails as soon as one appears, naming the libraries on it.

# keelwise_find_cycle(<out> <node>...): looks for a circle in a directed graph whose edges from
# node N are the list in the variable KEELWISE_EDGES_<N> (edges to names outside the nodes are
# ignored). Sets <out> to one circle as "a -> b -> a", or to "" when there is none.
function(keelwise_find_cycle out)
  foreach(node IN LISTS ARGN)
    set_property(GLOBAL PROPERTY _keelwise_mark_${node} new)
  endforeach()
  set(cycle "")
  foreach(node IN LISTS ARGN)
    get_property(mark GLOBAL PROPERTY _keelwise_mark_${node})
    if(mark STREQUAL "new")
      _keelwise_visit(${node} "" cycle)
      if(NOT cycle STREQUAL "")
        break()
      endif()
    endif()
  endforeach()
  foreach(node IN LISTS ARGN)
    set_property(GLOBAL PROPERTY _keelwise_mark_${node})
  endforeach()
  set(${out} "${cycle}" PARENT_SCOPE)
endfunction()

# Depth-first walk from <node>; <path> holds the nodes on the way down. A node is "open" while it
# is on the path and "done" once every node below it is walked: an edge back to an open node
# closes a circle.
function(_keelwise_visit node path out)
  set_property(GLOBAL PROPERTY _keelwise_mark_${node} open)
  list(APPEND path ${node})
  foreach(next IN LISTS KEELWISE_EDGES_${node})
    get_property(mark GLOBAL PROPERTY _keelwise_mark_${next})
    if(mark STREQUAL "open")
      list(FIND path ${next} at)
      list(SUBLIST path ${at} -1 loop)
      list(APPEND loop ${next})
      list(JOIN loop " -> " text)
      set(${out} "${text}" PARENT_SCOPE)
      return()
    elseif(mark STREQUAL "new")
      _keelwise_visit(${next} "${path}" found)
      if(NOT found STREQUAL "")
        set(${out} "${found}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _keelwise_mark_${node} done)
  set(${out} "" PARENT_SCOPE)
endfunction()

# The targets defined in <dir> and in the folders it adds, appended to the list <out>. The list
# grows in one variable whose name no caller uses for anything else: a call for a subfolder sees
# (and extends) what its siblings found before it.
function(_keelwise_targets_below dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(_keelwise_found ${${out}} ${here})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _keelwise_targets_below(${sub} _keelwise_found)
  endforeach()
  set(${out} ${_keelwise_found} PARENT_SCOPE)
endfunction()

# keelwise_check_layers(<dir>...): fails the configure when the libraries defined under the given
# source folders link each other in a circle. Both the direct links and the usage requirements
# (PUBLIC and INTERFACE) of every target count.
function(keelwise_check_layers)
  set(nodes "")
  foreach(dir IN LISTS ARGN)
    _keelwise_targets_below(${CMAKE_SOURCE_DIR}/${dir} nodes)
  endforeach()
  list(REMOVE_DUPLICATES nodes)
  foreach(node IN LISTS nodes)
    set(edges "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${node} ${property})
      if(NOT libraries)
        continue()
      endif()
      foreach(library IN LISTS libraries)
        # A static library's private links reach its users as $<LINK_ONLY:name>.
        string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]*)>$" "\\1" library "${library}")
        if(library IN_LIST nodes)
          list(APPEND edges ${library})
        endif()
      endforeach()
    endforeach()
    set(KEELWISE_EDGES_${node} ${edges})
  endforeach()
  keelwise_find_cycle(cycle ${nodes})
  if(NOT cycle STREQUAL "")
    message(FATAL_ERROR "The project's libraries link each other in a circle: ${cycle}. "
                        "Move what the lower layer needs down, or what the upper needs up.")
  endif()
endfunction()
