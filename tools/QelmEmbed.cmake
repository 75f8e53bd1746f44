# Functions that embed files of the source tree into generated C++ sources.
# Each adds a custom command producing OUTPUT; list OUTPUT among a target's sources.

# qelm_generate_asset_table(DIRECTORY dir OUTPUT file.cpp FUNCTION ns::name
#                           [INCLUDE header] [REPLACE "MARKER=VALUE" ...])
# Defines `const shell::AssetTable& ns::name()` holding every file below DIRECTORY.
function(qelm_generate_asset_table)
  cmake_parse_arguments(A "" "DIRECTORY;OUTPUT;FUNCTION;INCLUDE" "REPLACE" ${ARGN})
  if(NOT A_DIRECTORY OR NOT A_OUTPUT OR NOT A_FUNCTION)
    message(FATAL_ERROR "qelm_generate_asset_table: DIRECTORY, OUTPUT and FUNCTION are required")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${A_DIRECTORY}/*")
  set(args --input "${A_DIRECTORY}" --output "${A_OUTPUT}" --function "${A_FUNCTION}")
  if(A_INCLUDE)
    list(APPEND args --include "${A_INCLUDE}")
  endif()
  foreach(replacement IN LISTS A_REPLACE)
    list(APPEND args --replace "${replacement}")
  endforeach()
  # The arguments are also written to a file that changes only when they do, so that a new
  # value (say, another site origin) regenerates the table with every generator.
  string(JOIN "\n" stamp_content ${args})
  set(stamp "${A_OUTPUT}.args")
  file(WRITE "${stamp}.new" "${stamp_content}\n")
  file(COPY_FILE "${stamp}.new" "${stamp}" ONLY_IF_DIFFERENT)
  file(REMOVE "${stamp}.new")
  add_custom_command(
    OUTPUT "${A_OUTPUT}"
    COMMAND qelm-asset-table ${args}
    DEPENDS qelm-asset-table ${files} "${stamp}"
    COMMENT "Generating the asset table from ${A_DIRECTORY}"
    VERBATIM)
endfunction()

# qelm_embed_file(INPUT file OUTPUT file.cpp FUNCTION ns::name [INCLUDE header])
# Defines `std::span<const std::uint8_t> ns::name()` over the file's bytes.
function(qelm_embed_file)
  cmake_parse_arguments(A "" "INPUT;OUTPUT;FUNCTION;INCLUDE" "" ${ARGN})
  if(NOT A_INPUT OR NOT A_OUTPUT OR NOT A_FUNCTION)
    message(FATAL_ERROR "qelm_embed_file: INPUT, OUTPUT and FUNCTION are required")
  endif()
  set(args --input "${A_INPUT}" --output "${A_OUTPUT}" --function "${A_FUNCTION}")
  if(A_INCLUDE)
    list(APPEND args --include "${A_INCLUDE}")
  endif()
  add_custom_command(
    OUTPUT "${A_OUTPUT}"
    COMMAND qelm-embed-bytes ${args}
    DEPENDS qelm-embed-bytes "${A_INPUT}"
    COMMENT "Embedding ${A_INPUT}"
    VERBATIM)
endfunction()

# qelm_embed_png_rgba(INPUT file.png WIDTH w HEIGHT h OUTPUT file.cpp FUNCTION ns::name
#                     [INCLUDE header])
# Defines `std::span<const std::uint8_t> ns::name()` over the picture's w*h*4 RGBA bytes.
function(qelm_embed_png_rgba)
  cmake_parse_arguments(A "" "INPUT;WIDTH;HEIGHT;OUTPUT;FUNCTION;INCLUDE" "" ${ARGN})
  if(NOT A_INPUT OR NOT A_WIDTH OR NOT A_HEIGHT OR NOT A_OUTPUT OR NOT A_FUNCTION)
    message(FATAL_ERROR "qelm_embed_png_rgba: INPUT, WIDTH, HEIGHT, OUTPUT and FUNCTION are required")
  endif()
  set(args --input "${A_INPUT}" --width "${A_WIDTH}" --height "${A_HEIGHT}" --output "${A_OUTPUT}"
           --function "${A_FUNCTION}")
  if(A_INCLUDE)
    list(APPEND args --include "${A_INCLUDE}")
  endif()
  add_custom_command(
    OUTPUT "${A_OUTPUT}"
    COMMAND qelm-png-rgba ${args}
    DEPENDS qelm-png-rgba "${A_INPUT}"
    COMMENT "Decoding ${A_INPUT} to RGBA"
    VERBATIM)
endfunction()
