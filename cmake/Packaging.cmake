# Install rules and the Debian package: `cmake --build <build> --target package` makes
# qelm-desktop_<version>_<arch>.deb in the build folder.
include(GNUInstallDirs)

set(QELM_PACKAGE_MAINTAINER "QELM desktop <desktop@${QELM_SERVICE_DOMAIN}>" CACHE STRING
    "Maintainer of the Debian package (Name <address>)")

set(QELM_PACKAGE_NAME qelm-desktop)  # the name the installed program looks for in dpkg's lists
set(QELM_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QELM_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(QELM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${QELM_PACKAGE_NAME})
# Debian's directory modes, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS qelm-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry. GTK names the window's class after the program's file name with its
# first letter in upper case; menus and docks match the entry to the window by it.
set(QELM_ENTRY_EXEC qelm-desktop)
string(SUBSTRING ${QELM_ENTRY_EXEC} 0 1 initial)
string(SUBSTRING ${QELM_ENTRY_EXEC} 1 -1 rest)
string(TOUPPER ${initial} initial)
set(QELM_WINDOW_CLASS ${initial}${rest})
configure_file(${QELM_PACKAGING_DIR}/desktop-entry.in
               ${QELM_PACKAGING_OUT}/applications/${QELM_APP_IDENTIFIER}.desktop @ONLY)
install(FILES ${QELM_PACKAGING_OUT}/applications/${QELM_APP_IDENTIFIER}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The bundle icons, each in the hicolor folder of its own size, read from the picture.
function(qelm_png_size file out_var)
  file(READ ${file} header OFFSET 0 LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 24 8 chunk)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452")
    message(FATAL_ERROR "${file} is not a PNG picture")
  endif()
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL height)
    message(FATAL_ERROR "${file} is ${width}x${height}; a theme icon must be square")
  endif()
  set(${out_var} ${width}x${height} PARENT_SCOPE)
endfunction()

foreach(icon 32x32 128x128 128x128@2x icon)
  set(picture ${CMAKE_SOURCE_DIR}/icons/${icon}.png)
  qelm_png_size(${picture} size)
  install(FILES ${picture} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${QELM_APP_IDENTIFIER}.png)
endforeach()

# The version is project(VERSION): the program's own version text is generated from it, and
# the package's changelog must describe it, else the build stops here.
include(${CMAKE_SOURCE_DIR}/cmake/check_changelog.cmake)
qelm_check_changelog(${QELM_PACKAGING_DIR}/changelog.in ${QELM_PACKAGE_NAME} ${PROJECT_VERSION})

# Changelog (signed by the package's maintainer) and manual page, compressed as Debian keeps
# them (no name or time in the gzip header).
configure_file(${QELM_PACKAGING_DIR}/changelog.in ${QELM_PACKAGING_OUT}/changelog @ONLY)
configure_file(${QELM_PACKAGING_DIR}/qelm-desktop.1 ${QELM_PACKAGING_OUT}/qelm-desktop.1 @ONLY)
set(QELM_COMPRESSED_DOCS)
foreach(pair "${QELM_PACKAGING_OUT}/changelog|changelog.gz" "${QELM_PACKAGING_OUT}/qelm-desktop.1|qelm-desktop.1.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${QELM_PACKAGING_OUT}/${compressed}
                     COMMAND gzip -9 -n -c ${source} > ${QELM_PACKAGING_OUT}/${compressed}
                     DEPENDS ${source} VERBATIM)
  list(APPEND QELM_COMPRESSED_DOCS ${QELM_PACKAGING_OUT}/${compressed})
endforeach()
add_custom_target(qelm-package-docs ALL DEPENDS ${QELM_COMPRESSED_DOCS})
install(FILES ${QELM_PACKAGING_OUT}/changelog.gz ${QELM_PACKAGING_DIR}/copyright DESTINATION ${QELM_DOC_DIR})
install(FILES ${QELM_PACKAGING_OUT}/qelm-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QELM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR QELM)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray companion for the QELM game service")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "QELM desktop shows the QELM site, where players arrange game matches and"
  "wagers, in a window of its own, and keeps a tray icon whose picture and menu"
  "follow the player's state. Closing the window keeps it in the tray; the tray"
  "menu opens the site's sections, starts the program on login and installs"
  "signed updates.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QELM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The libraries the program links come from dpkg-shlibdeps. Beside them: the tray's indicator
# library, opened at run time (dlopen), which shlibdeps cannot see; and the system's
# certificate store, which the web view and the updater verify the service with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libayatana-appindicator3-1 | libappindicator3-1, ca-certificates")
# Links the window does not load itself go to xdg-open; without it they are only dropped.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# An update from the tray runs dpkg as administrator through pkexec first (then sudo).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS pkexec)
include(CPack)
