# Settings of the loopback build: the demo and the end-to-end tests point it at the
# stand-in service (tests/stand-in) on 127.0.0.1.
set(QELM_SERVICE_DOMAIN "qelm.test" CACHE STRING "")
set(QELM_SITE_ORIGIN "http://127.0.0.1:47801" CACHE STRING "")
set(QELM_API_ORIGIN "http://127.0.0.1:47802" CACHE STRING "")
set(QELM_APP_IDENTIFIER "test.qelm.desktop" CACHE STRING "")
# The manifest address names the kind of package asking, as a service may route on it.
# Forced, so that build folders configured before it carried the placeholder pick it up.
set(QELM_UPDATE_MANIFEST_URL "http://127.0.0.1:47803/desktop/latest.json?bundle_type={{bundle_type}}" CACHE STRING "" FORCE)
set(QELM_UPDATER_INSECURE_TRANSPORT ON CACHE BOOL "")
