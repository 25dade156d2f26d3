# cmake -DKEELWISE_SOURCE_DIR=<source folder> -P layers_test.cmake
# Runs keelwise_find_cycle on graphs whose answer is known; any wrong answer fails the script.
include(${KEELWISE_SOURCE_DIR}/cmake/KeelwiseLayers.cmake)

set(failures 0)
# expect(<name> <expected circle or "">): the nodes are in the variable nodes, the edges in
# KEELWISE_EDGES_<node>.
macro(expect name expected)
  keelwise_find_cycle(found ${nodes})
  if(NOT found STREQUAL "${expected}")
    message(SEND_ERROR "${name}: expected \"${expected}\", found \"${found}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()
macro(clear_edges)
  foreach(node IN LISTS nodes)
    unset(KEELWISE_EDGES_${node})
  endforeach()
endmacro()

# The project's own order, as the libraries link today: no circle, although several nodes are
# reached along more than one path.
set(nodes kor_util kor_diag kor_locale kor_base kw_automation kw_system)
set(KEELWISE_EDGES_kor_util kor_diag kor_base kw_automation)
set(KEELWISE_EDGES_kor_diag kor_locale kor_base kw_automation kw_system)
set(KEELWISE_EDGES_kor_locale kor_base kw_automation kw_system)
set(KEELWISE_EDGES_kor_base kw_automation kw_system)
set(KEELWISE_EDGES_kw_automation kw_system)
expect("one-way layers" "")

# The circle this guard was written against: the utilities raise through the diagnostics, which
# read names through the utilities.
set(KEELWISE_EDGES_kor_diag kor_locale kor_util kw_automation kw_system)
expect("diagnostics and utilities" "kor_util -> kor_diag -> kor_util")

# A longer circle found from a node outside it, and reported from where it closes.
clear_edges()
set(nodes top a b c)
set(KEELWISE_EDGES_top a)
set(KEELWISE_EDGES_a b)
set(KEELWISE_EDGES_b c)
set(KEELWISE_EDGES_c a)
expect("three libraries" "a -> b -> c -> a")

# A library that links itself.
clear_edges()
set(nodes a)
set(KEELWISE_EDGES_a a)
expect("self link" "a -> a")

# Links to outside targets (Qt, fmt) are not followed; a finished node reached again is no circle.
clear_edges()
set(nodes a b c)
set(KEELWISE_EDGES_a b c Qt6::Core)
set(KEELWISE_EDGES_b c fmt::fmt)
expect("diamond with outside links" "")

# A second search over the same names starts afresh.
set(KEELWISE_EDGES_c a)
expect("circle added later" "a -> b -> c -> a")
clear_edges()
expect("circle removed again" "")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} graph(s) gave the wrong answer")
endif()
