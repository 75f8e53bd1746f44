# Keeps the shell's layers one-way. At configure time: every folder of shell/ is in a layer,
# and each folder's library links the libraries of lower layers only. At build time (before
# any shell library compiles): a file includes headers only of its own folder and of the
# folders its library links, directly or through them; the shell never includes the program
# (src/) or its context (context/), and the context never includes the program.
#
# Expects QELM_SHELL_LAYERS (lowest first, each a blank-separated list of folders) and
# QELM_SHELL_FOLDERS; called from shell/CMakeLists.txt after every folder is added.
function(qelm_check_shell_layers)
  list(JOIN QELM_SHELL_LAYERS " < " order)
  set(level 0)
  foreach(layer ${QELM_SHELL_LAYERS})
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder ${folders})
      set(level_${folder} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
  endforeach()

  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/shell ${CMAKE_SOURCE_DIR}/shell/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/shell/${entry} AND NOT DEFINED level_${entry})
      message(FATAL_ERROR "shell/${entry} is in no layer: add it to QELM_SHELL_LAYERS in shell/CMakeLists.txt")
    endif()
  endforeach()

  # Lowest first, so that the folders below a library are known before it. A folder stands on
  # the folders it links and on what those pass on (their PUBLIC links, and so on up).
  set(table "")
  foreach(folder ${QELM_SHELL_FOLDERS})
    foreach(kind LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links qelm_${folder} ${kind})
      set(${kind} "")
      foreach(link ${links})
        # (CMAKE_MATCH_1 is read only once the match has run, hence the nesting.)
        if(link MATCHES "^qelm_(.+)$")
          if(DEFINED level_${CMAKE_MATCH_1})
            list(APPEND ${kind} ${CMAKE_MATCH_1})
          endif()
        endif()
      endforeach()
    endforeach()
    set(below "")
    foreach(used ${LINK_LIBRARIES})
      if(NOT level_${used} LESS level_${folder})
        message(FATAL_ERROR "qelm_${folder} links qelm_${used}, which is not in a lower layer "
                            "(the layers, lowest first: ${order})")
      endif()
      list(APPEND below ${used} ${passed_${used}})
    endforeach()
    set(passed_${folder} "")
    foreach(used ${INTERFACE_LINK_LIBRARIES})
      list(APPEND passed_${folder} ${used} ${passed_${used}})
    endforeach()
    list(REMOVE_DUPLICATES below)
    list(SORT below)
    string(REPLACE ";" " " listed "${below}")
    string(APPEND table "set(QELM_BELOW_${folder} \"${listed}\")\n")
  endforeach()
  string(REPLACE ";" " " folders "${QELM_SHELL_FOLDERS}")
  string(APPEND table "set(QELM_SHELL_FOLDERS \"${folders}\")\n")
  set(table_file ${CMAKE_BINARY_DIR}/shell_layers.cmake)
  file(CONFIGURE OUTPUT ${table_file} CONTENT "${table}" @ONLY)

  set(script ${CMAKE_SOURCE_DIR}/cmake/check_shell_includes.cmake)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/shell/*.cpp ${CMAKE_SOURCE_DIR}/shell/*.hpp ${CMAKE_SOURCE_DIR}/shell/*.h
    ${CMAKE_SOURCE_DIR}/context/*.cpp ${CMAKE_SOURCE_DIR}/context/*.hpp ${CMAKE_SOURCE_DIR}/context/*.h)
  set(stamp ${CMAKE_BINARY_DIR}/shell_layers.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DTABLE=${table_file} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${table_file} ${sources}
    COMMENT "Checking that the shell's includes follow its layers"
    VERBATIM)
  add_custom_target(qelm_shell_layer_check DEPENDS ${stamp})
  foreach(folder ${QELM_SHELL_FOLDERS})
    add_dependencies(qelm_${folder} qelm_shell_layer_check)
  endforeach()
endfunction()
