# The package's changelog must describe the version the build carries: its first line is the
# entry "<package> (<version>) ...". Included by the packaging, or run as a script:
#   cmake -DCHANGELOG=<file> -DPACKAGE=<name> -DVERSION=<version> -P check_changelog.cmake
function(qelm_check_changelog changelog package version)
  file(STRINGS ${changelog} head LIMIT_COUNT 1)
  string(REPLACE "." "\\." version_pattern "${version}")
  if(NOT head MATCHES "^${package} \\(${version_pattern}\\) ")
    message(FATAL_ERROR "${changelog} does not start with the entry for ${package} ${version}: ${head}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  qelm_check_changelog("${CHANGELOG}" "${PACKAGE}" "${VERSION}")
endif()
