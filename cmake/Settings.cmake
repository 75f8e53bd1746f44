# Build-time settings: how a distributor points a build at a service.
set(QELM_SERVICE_DOMAIN "qelm.example" CACHE STRING "The service's bare domain")
set(QELM_SITE_ORIGIN "https://app.qelm.example" CACHE STRING "Origin of the web application")
set(QELM_API_ORIGIN "https://api.qelm.example" CACHE STRING "Origin of the tray API")
set(QELM_APP_IDENTIFIER "example.qelm.desktop" CACHE STRING "Reverse-domain application identifier")
set(QELM_UPDATE_MANIFEST_URL "" CACHE STRING "Update manifest address (default https://<domain>/desktop/latest.json)")
set(QELM_UPDATER_PUBKEY "" CACHE STRING "Base64 of the minisign public-key file that verifies updates (default: keys/updater.pub)")
set(QELM_POLL_CA_BUNDLE "" CACHE FILEPATH "PEM roots the tray poll trusts (default: Debian's Mozilla roots)")
set(QELM_UPDATER_INSECURE_TRANSPORT OFF CACHE BOOL "Let the updater use plain http endpoints (loopback test builds only)")

if(QELM_UPDATE_MANIFEST_URL STREQUAL "")
  set(QELM_EFFECTIVE_MANIFEST_URL "https://${QELM_SERVICE_DOMAIN}/desktop/latest.json")
else()
  set(QELM_EFFECTIVE_MANIFEST_URL "${QELM_UPDATE_MANIFEST_URL}")
endif()

if(QELM_UPDATER_PUBKEY STREQUAL "")
  # Base64 of the whole two-line key file, as the updater expects it.
  execute_process(COMMAND base64 -w0 "${CMAKE_SOURCE_DIR}/keys/updater.pub"
                  OUTPUT_VARIABLE QELM_EFFECTIVE_PUBKEY OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  set(QELM_EFFECTIVE_PUBKEY "${QELM_UPDATER_PUBKEY}")
endif()

if(QELM_POLL_CA_BUNDLE STREQUAL "")
  set(QELM_EFFECTIVE_CA_BUNDLE "")
else()
  set(QELM_EFFECTIVE_CA_BUNDLE "${QELM_POLL_CA_BUNDLE}")
endif()

if(QELM_UPDATER_INSECURE_TRANSPORT)
  set(QELM_INSECURE_TRANSPORT_VALUE true)
else()
  set(QELM_INSECURE_TRANSPORT_VALUE false)
endif()

set(QELM_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.hpp.in ${QELM_GENERATED_DIR}/qelm/settings.hpp @ONLY)
