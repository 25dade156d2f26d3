# The install layout and the Debian package built from it.
#
#   <prefix>/bin                          the programs (keelwise-options, keelwise-db, keelwise-reg)
#   <prefix>/lib/keelwise                 the component libVantrel3.so and the platform libraries
#   <prefix>/share/keelwise               message catalogue, help file, database schemas
#   <prefix>/share/applications           keelwise-options.desktop
#   <prefix>/share/icons/hicolor/*/apps   keelwise-options.png / .svg
#   <prefix>/share/man/man1               the programs' manual pages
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
# here. Static libraries are inside the shared ones; tests and benchmarks are not installed.
function(keelwise_install_targets)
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
    elseif(type STREQUAL "EXECUTABLE" AND target MATCHES "^keelwise-")
      set_target_properties(${target} PROPERTIES
        INSTALL_RPATH "$ORIGIN/../${KEELWISE_INSTALL_LIBDIR}")
      install(TARGETS ${target} RUNTIME DESTINATION bin)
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
file(GLOB KEELWISE_MAN_PAGES ${CMAKE_SOURCE_DIR}/data/man/*.1)
install(FILES ${KEELWISE_MAN_PAGES} DESTINATION share/man/man1)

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
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keelwise Options shows, checks and stores the product-wide settings of Keelwise in a tabbed\n\
window (General, Desktop, Scheduler, Reporting, Alerts, Priorities, FTP). The package holds the\n\
options component, its host program keelwise-options, the database tool keelwise-db and the\n\
registry tool keelwise-reg.")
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
