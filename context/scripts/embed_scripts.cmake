# Writes the C++ source that holds the four page scripts as string constants.
# Usage: cmake -DOUTPUT=<file.cpp> -DCORE=... -DAUTOSTART=... -DNOTIFICATION=... -DUPDATER=...
#        -P embed_scripts.cmake
set(delimiter "qelmjs")
set(body "")
foreach(name CORE AUTOSTART NOTIFICATION UPDATER)
  file(READ "${${name}}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${${name}} contains the raw-string delimiter ${delimiter}")
  endif()
  string(TOLOWER "${name}" lower)
  string(APPEND body "constexpr std::string_view ${lower}_script = R\"${delimiter}(${text})${delimiter}\";\n")
endforeach()
file(WRITE "${OUTPUT}.new"
"// Generated from context/scripts/src at build time; do not edit.
#include \"context/scripts/page_scripts.hpp\"

namespace qelm {
namespace {

${body}
}  // namespace

std::vector<std::string_view> global_api_scripts() {
  return {core_script, autostart_script, notification_script, updater_script};
}

}  // namespace qelm
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
