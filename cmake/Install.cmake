# Installation as a Linux desktop expects it, and the Debian package of the
# same installation (cpack -G DEB in the build folder):
#   bin/detonaut
#   share/detonaut/res/                  the run-time resource folder with the free DATA set
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/<N>x<N>/apps/<id>.png, .../scalable/apps/<id>.svg
#   share/man/man6/detonaut.6
# The program finds share/detonaut/res/ from its own folder, so the prefix can
# be anything; it never writes there (converted pictures go to the player's
# XDG data folder).
if(NOT TARGET detonaut)
  return()
endif()
include(GNUInstallDirs)

set(DETONAUT_APP_ID org.orvel.Detonaut)
# The day of the release of PROJECT_VERSION, for the metainfo and the manual.
set(DETONAUT_RELEASE_DATE 2026-12-13)
set(DETONAUT_RES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/detonaut/res)
set(DETONAUT_RES_DIR ${CMAKE_INSTALL_FULL_DATADIR}/detonaut/res)

# Where the installed program looks for its resources, from its own folder.
file(RELATIVE_PATH resources_from_program ${CMAKE_INSTALL_FULL_BINDIR} ${DETONAUT_RES_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/engine/core/PathBuilder.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             ORVEL_INSTALLED_RESOURCES_FROM_PROGRAM="${resources_from_program}/")

# The free data set, made by the generator into a folder of its own: the
# build folder's res/DATA may be a player's own data and is never replaced.
set(free_data_dir ${CMAKE_BINARY_DIR}/install/DATA)
set(free_data_stamp ${CMAKE_BINARY_DIR}/install/DATA.stamp)
add_custom_command(OUTPUT ${free_data_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${free_data_dir}
  COMMAND make_free_data ${free_data_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${free_data_stamp}
  DEPENDS make_free_data
  COMMENT "Making the free data set for the installation" VERBATIM)

# The icon in the hicolor theme's sizes, drawn by the menu picture generator.
set(icon_dir ${CMAKE_BINARY_DIR}/install/icons)
set(icon_outputs ${icon_dir}/scalable/apps/${DETONAUT_APP_ID}.svg)
foreach(size 48 64 128 256)
  list(APPEND icon_outputs ${icon_dir}/${size}x${size}/apps/${DETONAUT_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND make_screen_art --icons ${icon_dir} ${DETONAUT_APP_ID}
  DEPENDS make_screen_art
  COMMENT "Drawing the program's icon" VERBATIM)
add_custom_target(install_files ALL DEPENDS ${free_data_stamp} ${icon_outputs})

configure_file(${CMAKE_SOURCE_DIR}/dist/${DETONAUT_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/install/${DETONAUT_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/detonaut.6.in ${CMAKE_BINARY_DIR}/install/detonaut.6 @ONLY)

install(TARGETS detonaut RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Everything the build puts in res/ except what the program or a player put
# there: converted pictures and a DATA folder (the free one follows).
install(DIRECTORY ${CMAKE_BINARY_DIR}/res/ DESTINATION ${DETONAUT_RES_INSTALL_DIR}
        REGEX "/res/(DATA|sprites)(/.*)?$" EXCLUDE
        REGEX "/\\.writable-[^/]*$" EXCLUDE)
install(DIRECTORY ${free_data_dir} DESTINATION ${DETONAUT_RES_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/${DETONAUT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/install/${DETONAUT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_BINARY_DIR}/install/detonaut.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The install test installs the build, so everything installed is built first.
if(TARGET tests_install)
  add_dependencies(tests_install detonaut install_files runtime_res)
  if(TARGET program_music)
    add_dependencies(tests_install program_music)
  endif()
  target_compile_definitions(tests_install PRIVATE DETONAUT_CMAKE_COMMAND="${CMAKE_COMMAND}"
                             DETONAUT_APP_ID="${DETONAUT_APP_ID}")
endif()

# The Debian package.
set(CPACK_PACKAGE_NAME detonaut)
set(CPACK_PACKAGE_VENDOR Orvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade bomb maze game for up to ten players")
set(CPACK_PACKAGE_DESCRIPTION
    "Players walk a grid arena, lay bombs whose flames run along rows and columns, blast brick walls open to uncover extras and try to be the last one standing. Up to ten players share the keyboard and joysticks, play against computer players, or play over the network. A free set of pictures, sounds and arenas made by the game's own generator is included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Detonaut developers <detonaut@orvel.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps (dpkg-dev); the GL
# driver and the desktop's helpers are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
include(CPack)
