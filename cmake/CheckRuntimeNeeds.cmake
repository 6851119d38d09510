cmake_minimum_required(VERSION 3.25)
# cmake -DFILE=<executable> -DALLOWED=<soname,soname,...> -DOLDEST_GLIBC=<x.y>
#       -DOLDEST_OPENSSL=<x.y.z> -DREADELF=<readelf> -P CheckRuntimeNeeds.cmake
#
# Fails when the executable needs a shared library outside ALLOWED, or a glibc or OpenSSL symbol
# version newer than the oldest release it is promised to run with (its .gnu.version_r section
# names every version a symbol it imports asks for). Prints what it found either way.
if(NOT READELF)
  set(READELF readelf)
endif()
string(REPLACE "," ";" allowed "${ALLOWED}")

execute_process(COMMAND ${READELF} --wide --dynamic "${FILE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} cannot read ${FILE}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed_lines "${dynamic}")
set(needed "")
set(refused "")
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" soname "${line}")
  list(APPEND needed ${soname})
  if(NOT soname IN_LIST allowed)
    list(APPEND refused ${soname})
  endif()
endforeach()

execute_process(COMMAND ${READELF} --wide --version-info "${FILE}" OUTPUT_VARIABLE versions)
# The highest version of one symbol-version family (GLIBC, OPENSSL, ...) the file asks for; empty
# when it asks for none.
function(highest_version family out)
  string(REGEX MATCHALL "Name: ${family}_[0-9.]+" names "${versions}")
  set(highest "")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "Name: ${family}_" "" version "${name}")
    if(highest STREQUAL "" OR version VERSION_GREATER highest)
      set(highest ${version})
    endif()
  endforeach()
  set(${out} "${highest}" PARENT_SCOPE)
endfunction()
highest_version(GLIBC glibc)
highest_version(OPENSSL openssl)
highest_version(GLIBCXX glibcxx)
highest_version(GCC libgcc)

string(REPLACE ";" " " needed_text "${needed}")
message(STATUS "${FILE} needs: ${needed_text}")
message(STATUS "  newest symbol versions: glibc ${glibc} (at most ${OLDEST_GLIBC}), "
               "OpenSSL ${openssl} (at most ${OLDEST_OPENSSL})")

set(problems "")
if(refused)
  string(REPLACE ";" " " refused_text "${refused}")
  string(APPEND problems "  libraries that desktops do not all carry: ${refused_text}\n")
endif()
if(glibc AND glibc VERSION_GREATER OLDEST_GLIBC)
  string(APPEND problems "  a glibc symbol of version ${glibc}, newer than ${OLDEST_GLIBC}\n")
endif()
if(openssl AND openssl VERSION_GREATER OLDEST_OPENSSL)
  string(APPEND problems "  an OpenSSL symbol of version ${openssl}, newer than ${OLDEST_OPENSSL}\n")
endif()
if(glibcxx OR libgcc)
  string(APPEND problems "  the shared C++ runtime (GLIBCXX_${glibcxx} GCC_${libgcc}); it must be linked in\n")
endif()
if(problems)
  message(FATAL_ERROR "${FILE} would not run on every desktop it is meant for:\n${problems}")
endif()
