# Builds the Debian package, checks it, installs it for real and purges it (needs root or
# password-less sudo). Serial like every end-to-end test: it changes the system's packages.
qelm_add_e2e_test(e2e.deb_package test_deb_package.py TIMEOUT 600)
set_property(TEST e2e.deb_package APPEND PROPERTY ENVIRONMENT "QELM_CMAKE=${CMAKE_COMMAND}")

# One version: the build stops when the changelog's top entry is not the project's version.
set(check_changelog -DCHANGELOG=${CMAKE_SOURCE_DIR}/packaging/changelog.in -DPACKAGE=qelm-desktop
    -P ${CMAKE_SOURCE_DIR}/cmake/check_changelog.cmake)
add_test(NAME packaging.changelog_has_the_project_version
         COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} ${check_changelog})
add_test(NAME packaging.changelog_of_another_version_stops_the_build
         COMMAND ${CMAKE_COMMAND} -DVERSION=9.8.7 ${check_changelog})
set_tests_properties(packaging.changelog_of_another_version_stops_the_build PROPERTIES
                     PASS_REGULAR_EXPRESSION "does not start with the entry for[ \n]+qelm-desktop 9\\.8\\.7")
