# Settings of the loopback build: the demo and the end-to-end tests point it at the
# stand-in service (tests/stand-in) on 127.0.0.1.
set(QELM_SERVICE_DOMAIN "qelm.test" CACHE STRING "")

# The stand-in's three ports are compiled into the program, so they are chosen here, once:
# QELM_SITE_PORT, QELM_API_PORT and QELM_UPDATE_PORT from the environment when set, else
# ports that are free now. The cache keeps them, so a rebuild keeps its ports, and two
# checkouts (or a demo beside the tests) do not meet on the same ones.
# Python picks free ports only while one is still to be chosen, not at every configure.
set(free_ports "")
foreach(server SITE API UPDATE)
  if("$ENV{QELM_${server}_PORT}" STREQUAL "" AND NOT DEFINED CACHE{QELM_${server}_PORT})
    # Three free ports at once: each socket stays bound until all three are known, so they differ.
    execute_process(
      COMMAND python3 -c "import socket
sockets = [socket.socket() for _ in range(3)]
for s in sockets: s.bind(('127.0.0.1', 0))
print(';'.join(str(s.getsockname()[1]) for s in sockets))"
      OUTPUT_VARIABLE free_ports OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    break()
  endif()
endforeach()
foreach(server SITE API UPDATE)
  set(variable QELM_${server}_PORT)
  list(POP_FRONT free_ports free_port)
  if(NOT "$ENV{${variable}}" STREQUAL "")
    set(${variable} "$ENV{${variable}}" CACHE STRING "Loopback port of the stand-in's ${server} server" FORCE)
  elseif(NOT DEFINED CACHE{${variable}})
    set(${variable} "${free_port}" CACHE STRING "Loopback port of the stand-in's ${server} server")
  endif()
  if(NOT "$CACHE{${variable}}" MATCHES "^[1-9][0-9]*$" OR "$CACHE{${variable}}" GREATER 65535)
    message(FATAL_ERROR "${variable} must be a port number, got: $CACHE{${variable}}")
  endif()
endforeach()
# A port of three different servers would clash at the stand-in's start; say so here.
if(QELM_SITE_PORT EQUAL QELM_API_PORT OR QELM_SITE_PORT EQUAL QELM_UPDATE_PORT OR QELM_API_PORT EQUAL QELM_UPDATE_PORT)
  message(FATAL_ERROR "the loopback ports must differ: ${QELM_SITE_PORT}, ${QELM_API_PORT}, ${QELM_UPDATE_PORT}")
endif()

# Forced, so that the origins follow the ports.
set(QELM_SITE_ORIGIN "http://127.0.0.1:${QELM_SITE_PORT}" CACHE STRING "" FORCE)
set(QELM_API_ORIGIN "http://127.0.0.1:${QELM_API_PORT}" CACHE STRING "" FORCE)
set(QELM_APP_IDENTIFIER "test.qelm.desktop" CACHE STRING "")
# The manifest address names the kind of package asking, as a service may route on it.
set(QELM_UPDATE_MANIFEST_URL "http://127.0.0.1:${QELM_UPDATE_PORT}/desktop/latest.json?bundle_type={{bundle_type}}" CACHE STRING "" FORCE)
set(QELM_UPDATER_INSECURE_TRANSPORT ON CACHE BOOL "")
