# The Debian package: built once (the fixture), checked, and, when the tests run as root, installed
# for real, updated from its tray and purged. Serial like every end-to-end test: the install
# changes the system's packages.
add_test(NAME e2e.deb_package_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target package)
set_tests_properties(e2e.deb_package_build PROPERTIES LABELS e2e TIMEOUT 420 RUN_SERIAL TRUE FIXTURES_SETUP qelm_deb)

qelm_add_e2e_test(e2e.deb_package test_deb_package.py TIMEOUT 300 ARGS DebPackage)
qelm_add_e2e_test(e2e.deb_package_install test_deb_package.py TIMEOUT 300 ARGS InstalledDeb)
set_tests_properties(e2e.deb_package e2e.deb_package_install PROPERTIES FIXTURES_REQUIRED qelm_deb)
# Anyone but root is told why the install did not run, and ctest counts it as skipped.
set_tests_properties(e2e.deb_package_install PROPERTIES SKIP_REGULAR_EXPRESSION "skipped 'the real package install needs root")

# One version: the build stops when the changelog's top entry is not the project's version.
set(check_changelog -DCHANGELOG=${CMAKE_SOURCE_DIR}/packaging/changelog.in -DPACKAGE=qelm-desktop
    -P ${CMAKE_SOURCE_DIR}/cmake/check_changelog.cmake)
add_test(NAME packaging.changelog_has_the_project_version
         COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} ${check_changelog})
add_test(NAME packaging.changelog_of_another_version_stops_the_build
         COMMAND ${CMAKE_COMMAND} -DVERSION=9.8.7 ${check_changelog})
set_tests_properties(packaging.changelog_of_another_version_stops_the_build PROPERTIES
                     PASS_REGULAR_EXPRESSION "does not start with the entry for[ \n]+qelm-desktop 9\\.8\\.7")
