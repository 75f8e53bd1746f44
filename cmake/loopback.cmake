# Settings of the loopback build: the demo and the end-to-end tests point it at the
# stand-in service (tests/stand-in) on 127.0.0.1.
set(QELM_SERVICE_DOMAIN "qelm.test" CACHE STRING "")
set(QELM_SITE_ORIGIN "http://127.0.0.1:47801" CACHE STRING "")
set(QELM_API_ORIGIN "http://127.0.0.1:47802" CACHE STRING "")
set(QELM_APP_IDENTIFIER "test.qelm.desktop" CACHE STRING "")
set(QELM_UPDATE_MANIFEST_URL "http://127.0.0.1:47803/desktop/latest.json" CACHE STRING "")
set(QELM_UPDATER_INSECURE_TRANSPORT ON CACHE BOOL "")
