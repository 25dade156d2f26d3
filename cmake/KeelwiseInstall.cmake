# The install layout and the Debian package built from it.
#
#   <prefix>/bin                          the programs (keelwise-options, keelwise-db, keelwise-reg)
#   <prefix>/lib/keelwise                 the component libVantrel3.so and the platform libraries
#   <prefix>/share/keelwise               message catalogue, help file, database schemas
#   <prefix>/share/applications           keelwise-options.desktop
#   <prefix>/share/icons/hicolor/*/apps   keelwise-options.png / .svg
#   <prefix>/share/man/man1               the programs' manual pages (*.1.gz)
#   <prefix>/share/doc/keelwise-options   copyright (machine-readable) and changelog.gz
#
# Programs find the libraries through their RUNPATH ($ORIGIN/../lib/keelwise) and the libraries
# each other through theirs ($ORIGIN), so an installed tree works wherever it is moved. The
# component finds its catalogue in ../../share/keelwise (see src/locale/catalogue.h).

set(KEELWISE_INSTALL_LIBDIR lib/keelwise)
set(KEELWISE_INSTALL_DATADIR share/keelwise)

# The targets defined in a folder and every folder below it.
function(keelwise_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    keelwise_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every shared library of the product's source folders and every program named keelwise-*, found
# by walking the folders, so that a library or program added later is installed without an edit
# here. Static libraries are inside the shared ones; tests and benchmarks are not installed. The
# target keelwise_installable depends on everything installed, for tests that install the build.
function(keelwise_install_targets)
  add_custom_target(keelwise_installable)
  set(all)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      keelwise_targets_below(${CMAKE_SOURCE_DIR}/${dir} targets)
      list(APPEND all ${targets})
    endif()
  endforeach()
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${target} LIBRARY DESTINATION ${KEELWISE_INSTALL_LIBDIR}
                                NAMELINK_SKIP)
      add_dependencies(keelwise_installable ${target})
    elseif(type STREQUAL "EXECUTABLE" AND target MATCHES "^keelwise-")
      set_target_properties(${target} PROPERTIES
        INSTALL_RPATH "$ORIGIN/../${KEELWISE_INSTALL_LIBDIR}")
      install(TARGETS ${target} RUNTIME DESTINATION bin)
      add_dependencies(keelwise_installable ${target})
    endif()
  endforeach()
endfunction()

keelwise_install_targets(${KEELWISE_SOURCE_DIRS} apps/keelwise-options apps/keelwise-db)

install(FILES ${CMAKE_SOURCE_DIR}/data/KORInit.nls ${CMAKE_SOURCE_DIR}/data/help/keelwise.html
        DESTINATION ${KEELWISE_INSTALL_DATADIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/schema DESTINATION ${KEELWISE_INSTALL_DATADIR}
        FILES_MATCHING PATTERN "*.sql")
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/appicon.png
        DESTINATION share/icons/hicolor/256x256/apps RENAME keelwise-options.png)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/appicon.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME keelwise-options.svg)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/keelwise-options.desktop
        DESTINATION share/applications)
# Manual pages, the copyright file and the changelog as Debian ships them: the pages and the
# changelog compressed with "gzip -9n" (best compression, no name or time stamp in the header, so
# the same sources always give the same bytes).
find_program(KEELWISE_GZIP gzip REQUIRED)
set(KEELWISE_DOCDIR share/doc/keelwise-options)
file(GLOB KEELWISE_MAN_PAGES ${CMAKE_SOURCE_DIR}/data/man/*.1)
set(keelwise_compressed)
function(keelwise_gzip source output)
  get_filename_component(plain ${output} NAME_WLE)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${plain}
    COMMAND ${KEELWISE_GZIP} -9nf ${folder}/${plain}
    DEPENDS ${source}
    VERBATIM)
endfunction()
foreach(page IN LISTS KEELWISE_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  keelwise_gzip(${page} ${CMAKE_BINARY_DIR}/man/man1/${name}.gz)
  list(APPEND keelwise_compressed ${CMAKE_BINARY_DIR}/man/man1/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/man1/${name}.gz DESTINATION share/man/man1)
endforeach()
# The package's version has no Debian revision (it is its own upstream), so its changelog is
# "changelog.gz", as for every native Debian package.
keelwise_gzip(${CMAKE_SOURCE_DIR}/data/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
list(APPEND keelwise_compressed ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_target(keelwise_compressed_docs ALL DEPENDS ${keelwise_compressed})
add_dependencies(keelwise_installable keelwise_compressed_docs)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${KEELWISE_DOCDIR})

# ---- The Debian package (cpack -G DEB, or the "package" target) -------------------------------
set(KEELWISE_PACKAGE_MAINTAINER "Keelwise packaging <packaging@keelwise.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keelwise-options)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "${KEELWISE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "settings window of the Keelwise file-synchronisation product")
# The extended description in lines of at most 80 columns, as Debian's tools show it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keelwise Options shows, checks and stores the product-wide settings of\n\
Keelwise in a tabbed window (General, Desktop, Scheduler, Reporting, Alerts,\n\
Priorities, FTP). The package holds the options component, its host program\n\
keelwise-options, the database tool keelwise-db and the registry tool\n\
keelwise-reg.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES TRUE)
# Run-time dependencies from the programs' and libraries' own needs; the private libraries in
# lib/keelwise are the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${KEELWISE_INSTALL_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Maintainer scripts: register the component machine-wide on installation, unregister it on
# removal, drop the machine hive on purge. None touches users' homes.
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_SOURCE_DIR}/data/debian/${script}.in
                 ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
