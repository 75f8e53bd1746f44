# Builds the Debian package, checks it, installs it for real and purges it (needs root or
# password-less sudo). Serial like every end-to-end test: it changes the system's packages.
qelm_add_e2e_test(e2e.deb_package test_deb_package.py TIMEOUT 600)
set_property(TEST e2e.deb_package APPEND PROPERTY ENVIRONMENT "QELM_CMAKE=${CMAKE_COMMAND}")
