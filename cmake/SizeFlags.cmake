# Included before project(): the defaults of the compiler flags, so that a builder's own win.
#
# A tray companion stays resident, and its start runs through most of its code: the kernel maps
# the file around every page it touches, so nearly every byte of code is a resident byte.
# Optimised for size the code is less than half as large. Its own work is no hot path: a few
# milliseconds at start, beside the display's opening, and microseconds per page command.
# Unused functions and data are left out: each gets a section of its own for the linker to drop.
#
# The flags are only the first values of the cache entries CMake would otherwise fill itself:
# a -DCMAKE_CXX_FLAGS_RELEASE=... (or any of these entries) replaces them. The section flags lead
# CMAKE_<LANG>_FLAGS, before a distributor's CFLAGS/CXXFLAGS, and the build types' flags take
# -Os only when those name no optimisation level of their own, so a distributor's -O2 wins.
foreach(lang C CXX)
  set(builder_flags "$ENV{${lang}FLAGS}")  # CFLAGS, CXXFLAGS
  if(NOT DEFINED CACHE{CMAKE_${lang}_FLAGS})
    string(STRIP "-ffunction-sections -fdata-sections ${builder_flags}" flags)
    set(CMAKE_${lang}_FLAGS "${flags}" CACHE STRING
        "Flags used by the ${lang} compiler during all build types.")
  endif()
  if("$CACHE{CMAKE_${lang}_FLAGS}" MATCHES "(^| )-O")
    set(size_level "")
  else()
    set(size_level "-Os ")
  endif()
  if(NOT DEFINED CACHE{CMAKE_${lang}_FLAGS_RELEASE})
    set(CMAKE_${lang}_FLAGS_RELEASE "${size_level}-DNDEBUG" CACHE STRING
        "Flags used by the ${lang} compiler during RELEASE builds.")
  endif()
  if(NOT DEFINED CACHE{CMAKE_${lang}_FLAGS_RELWITHDEBINFO})
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${size_level}-g -DNDEBUG" CACHE STRING
        "Flags used by the ${lang} compiler during RELWITHDEBINFO builds.")
  endif()
  if(NOT DEFINED CACHE{CMAKE_${lang}_FLAGS_MINSIZEREL})
    set(CMAKE_${lang}_FLAGS_MINSIZEREL "${size_level}-DNDEBUG" CACHE STRING
        "Flags used by the ${lang} compiler during MINSIZEREL builds.")
  endif()
endforeach()
