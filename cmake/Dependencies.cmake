find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
find_package(nlohmann_json 3 REQUIRED)
if(QELM_BUILD_TESTS)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

# gmodule's pkg-config entry asks for --export-dynamic, for programs whose GtkBuilder files
# name signal handlers in the executable, and webkit2gtk's and libsoup's pass it on. This
# program looks up none. Exported, its own symbols add to the start-up's symbol lookups, and
# the libraries' calls of inline C++ functions (JavaScriptCore's) bind to the program's copies.
get_directory_property(QELM_IMPORTED_TARGETS IMPORTED_TARGETS)
foreach(target IN LISTS QELM_IMPORTED_TARGETS)
  get_target_property(qelm_link_options ${target} INTERFACE_LINK_OPTIONS)
  if(qelm_link_options)
    list(REMOVE_ITEM qelm_link_options "-Wl,--export-dynamic" "-Wl,-E" "-rdynamic" "LINKER:--export-dynamic")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${qelm_link_options}")
  endif()
endforeach()
