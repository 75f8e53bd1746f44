# Each case writes one file into a fresh tree and runs the include check on it: the check must
# let the file through, or refuse it with the given line.
#   cmake -DSCRIPT=<check_shell_includes.cmake> -DWORK=<scratch folder> -P check_shell_includes_test.cmake
cmake_policy(VERSION 3.25)

# What the configure step would write for: base < app < (window, tray), where window and tray
# both link app.
set(table ${WORK}/shell_layers.cmake)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${table} [=[
set(QELM_BELOW_base "")
set(QELM_BELOW_app "base")
set(QELM_BELOW_window "app base")
set(QELM_BELOW_tray "app base")
set(QELM_SHELL_FOLDERS "base app window tray")
]=])

set(failures "")
# expect_check(passes|refused <file> <content> [<line of the refusal>])
function(expect_check outcome file content)
  set(tree ${WORK}/tree)
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "${content}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DTABLE=${table} -P ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problem "")
  if(outcome STREQUAL "passes" AND NOT rc EQUAL 0)
    set(problem "was refused:\n${err}")
  elseif(outcome STREQUAL "refused")
    string(FIND "${err}" "  ${ARGV3}\n" at)
    if(rc EQUAL 0)
      set(problem "passed")
    elseif(at EQUAL -1)
      set(problem "was refused without the line\n  ${ARGV3}\nbut with:\n${err}")
    endif()
  endif()
  if(problem)
    set(failures "${failures}\n${file} containing [${content}] ${problem}" PARENT_SCOPE)
  endif()
endfunction()

set(q "\"")
expect_check(passes shell/app/a.cpp "#include ${q}shell/app/b.hpp${q}\n#include ${q}shell/base/error.hpp${q}\n#include <gio/gio.h>")
expect_check(passes shell/window/deeper/w.hpp "#include ${q}shell/app/app.hpp${q}")
expect_check(passes shell/app/a.cpp "// #include ${q}shell/window/w.hpp${q}, before the windows moved up")
expect_check(passes context/c.cpp "#include ${q}shell/window/w.hpp${q}\n#include ${q}context/d.hpp${q}")
expect_check(refused shell/app/a.cpp "#include ${q}shell/window/w.hpp${q}"
  "shell/app/a.cpp includes ${q}shell/window/w.hpp${q}: shell/app stands only on the folders its library qelm_app links: base")
expect_check(refused shell/window/w.hpp "#include ${q}shell/tray/t.hpp${q}"
  "shell/window/w.hpp includes ${q}shell/tray/t.hpp${q}: shell/window stands only on the folders its library qelm_window links: app, base")
expect_check(refused shell/base/b.hpp "  #  include <shell/app/app.hpp>"
  "shell/base/b.hpp includes ${q}shell/app/app.hpp${q}: shell/base stands only on the folders its library qelm_base links: none")
expect_check(refused shell/tray/deeper/t.cpp "#include ${q}shell/tray/t.hpp${q}\n#include ${q}src/lib/run.hpp${q}"
  "shell/tray/deeper/t.cpp includes ${q}src/lib/run.hpp${q}: the shell never includes the program (src/) or its context (context/)")
expect_check(refused shell/tray/t.hpp "#include ${q}context/app_context.hpp${q}"
  "shell/tray/t.hpp includes ${q}context/app_context.hpp${q}: the shell never includes the program (src/) or its context (context/)")
expect_check(refused context/c.cpp "#include ${q}src/lib/run.hpp${q}"
  "context/c.cpp includes ${q}src/lib/run.hpp${q}: the context never includes the program (src/)")

if(failures)
  message(FATAL_ERROR "The include check misjudged:${failures}")
endif()
