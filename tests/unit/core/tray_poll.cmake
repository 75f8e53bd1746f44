# The tray poll's cycle, tested against a real server on 127.0.0.1 (the test
# server lives with the HTTP client's tests). Included from this folder's CMakeLists.txt.
find_package(OpenSSL REQUIRED)
if(NOT TARGET qelm_poll_roots)
  # Normally added by src/CMakeLists.txt for the program itself.
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../../../src/lib/tray_poll ${CMAKE_BINARY_DIR}/src/lib/tray_poll)
endif()
qelm_add_unit_test(tray_poll_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_poll_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../../../src/lib/tray_poll.cpp
  LIBS qelm_http qelm_poll_roots qelm_http_test_support OpenSSL::Crypto)
