# Build-time half of ShellLayers.cmake: fails, naming every offending include, when a file of
# shell/<folder> includes "shell/<other>/..." for a folder its library does not stand on, when
# the shell includes "src/..." or "context/...", or when the context includes "src/...".
#   cmake -DROOT=<source dir> -DTABLE=<build dir>/shell_layers.cmake -P check_shell_includes.cmake
cmake_policy(VERSION 3.25)
include(${TABLE})

set(faults "")
set(include_line "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")

# Appends to `faults` each include of `file` (shown as `shown`) that `rule` refuses; `rule`
# names a macro that reads the included `path` and sets `refusal` to the reason, or leaves it "".
function(check_file file shown rule)
  file(STRINGS ${file} lines REGEX "${include_line}")
  foreach(line ${lines})
    string(REGEX MATCH "${include_line}" matched "${line}")
    set(path ${CMAKE_MATCH_1})
    set(refusal "")
    cmake_language(CALL ${rule})
    if(refusal)
      list(APPEND faults "  ${shown} includes \"${path}\": ${refusal}")
    endif()
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
endfunction()

macro(shell_rule)
  if(path MATCHES "^(src|context)/")
    set(refusal "the shell never includes the program (src/) or its context (context/)")
  elseif(path MATCHES "^shell/([^/]+)/")
    set(target ${CMAKE_MATCH_1})
    string(REPLACE " " ";" allowed "${QELM_BELOW_${folder}}")
    if(NOT target STREQUAL folder AND NOT target IN_LIST allowed)
      if(allowed)
        string(REPLACE ";" ", " listed "${allowed}")
      else()
        set(listed "none")
      endif()
      set(refusal "shell/${folder} stands only on the folders its library qelm_${folder} links: ${listed}")
    endif()
  endif()
endmacro()

macro(context_rule)
  if(path MATCHES "^src/")
    set(refusal "the context never includes the program (src/)")
  endif()
endmacro()

string(REPLACE " " ";" folders "${QELM_SHELL_FOLDERS}")
foreach(folder ${folders})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/shell/${folder}/*.cpp ${ROOT}/shell/${folder}/*.hpp
       ${ROOT}/shell/${folder}/*.h)
  foreach(file ${files})
    check_file(${ROOT}/${file} ${file} shell_rule)
  endforeach()
endforeach()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/context/*.cpp ${ROOT}/context/*.hpp ${ROOT}/context/*.h)
foreach(file ${files})
  check_file(${ROOT}/${file} ${file} context_rule)
endforeach()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n" report "${faults}")
  message(FATAL_ERROR "The shell's layers run one way (shell/CMakeLists.txt); ${count} include(s) run against them:\n"
                      "${report}\n")
endif()
