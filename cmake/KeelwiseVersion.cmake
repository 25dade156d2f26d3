# The version record of every program and shared library: an ELF note holding the product version
# and the source revision (see src/platform/system/build_note.h), compiled once from a source that
# the configure step writes and linked into each such target by keelwise_stamp_targets.
#
# The revision is KEELWISE_REVISION when given (a packager building from a source tarball passes
# it), else what `git describe --always --dirty` says of the source tree at configure time, else
# "unknown" (no git, or a tree that is no checkout).

set(KEELWISE_REVISION "" CACHE STRING
    "Source revision recorded in every program and library (default: git describe at configure time)")

function(keelwise_source_revision out)
  set(revision "${KEELWISE_REVISION}")
  if(revision STREQUAL "")
    find_package(Git QUIET)
    if(GIT_FOUND)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} describe --always --dirty
                      OUTPUT_VARIABLE revision RESULT_VARIABLE status ERROR_QUIET
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT status EQUAL 0)
        set(revision "")
      endif()
    endif()
  endif()
  # Printable characters without blanks, and room for the terminating NUL in the record's field.
  string(REGEX REPLACE "[^A-Za-z0-9._+~-]" "" revision "${revision}")
  string(SUBSTRING "${revision}" 0 63 revision)
  if(revision STREQUAL "")
    set(revision unknown)
  endif()
  set(${out} "${revision}" PARENT_SCOPE)
endfunction()

keelwise_source_revision(KEELWISE_BUILD_REVISION_VALUE)
# Kept in the cache for the tests that compare an installed tree with the build it came from.
set(KEELWISE_BUILD_REVISION "${KEELWISE_BUILD_REVISION_VALUE}" CACHE INTERNAL
    "Source revision recorded in this build")
set(KEELWISE_BUILD_VERSION "${PROJECT_VERSION}" CACHE INTERNAL
    "Product version recorded in this build")
configure_file(${CMAKE_SOURCE_DIR}/cmake/keelwise_build_note.c.in
               ${CMAKE_BINARY_DIR}/generated/keelwise_build_note.c @ONLY)
add_library(keelwise_build_note OBJECT ${CMAKE_BINARY_DIR}/generated/keelwise_build_note.c)
target_include_directories(keelwise_build_note PRIVATE ${CMAKE_SOURCE_DIR}/src)

# Links the version record into every shared library and program defined in the given folders
# and below, so that a target added later carries it without an edit here. Static libraries get
# none: they end up inside a library or program that has its own.
function(keelwise_stamp_targets)
  set(targets "")
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      _keelwise_targets_below(${CMAKE_SOURCE_DIR}/${dir} targets)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE keelwise_build_note)
    endif()
  endforeach()
endfunction()
