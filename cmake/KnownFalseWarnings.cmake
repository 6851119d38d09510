# Compiler findings known to be false, silenced for that compiler, that warning and that file
# only; every other warning stays an error. Included after the source folders are added.
#
# vantoria_silence(<compiler id> <below version> <warning> <file relative to the project>...)
# adds -Wno-<warning> to the files when the C++ compiler is <compiler id> older than <below version>.
# Files of folders this configuration does not build (the tests, some test areas) are skipped.
function(vantoria_silence compiler below warning)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL compiler OR NOT CMAKE_CXX_COMPILER_VERSION VERSION_LESS below)
    return()
  endif()
  vantoria_built_folders(${PROJECT_SOURCE_DIR} built)
  foreach(file IN LISTS ARGN)
    get_filename_component(folder ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    if(folder IN_LIST built)
      set_property(SOURCE ${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${folder} APPEND PROPERTY
                   COMPILE_OPTIONS -Wno-${warning})
    endif()
  endforeach()
endfunction()

# <folder> and every source folder added below it.
function(vantoria_built_folders folder out)
  set(all ${folder})
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    vantoria_built_folders(${child} below)
    list(APPEND all ${below})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# GCC 12 at -O3 inlines std::string's operator+(const char*, std::string&&) and then reports
# overlapping copies of impossible sizes (GCC bug 105329, fixed in GCC 13).
vantoria_silence(GNU 13 restrict
  install/registration/uninstall_entry.cpp
  platform/ini_file.cpp
  platform/registry_file.cpp
  tests/platform/registry_file_test.cpp
  tests/support/https/test_certificates.cpp
  tests/toolkit/gtk_window_test.cpp
  tests/ui/progress_test.cpp
)

# Clang warns that va_start's last named parameter, an enum (CURLoption, CURLINFO), undergoes
# promotion. The forwarding functions must keep libcurl's declared signatures, and va_start only
# locates the variable arguments after that parameter, as libcurl's own definitions do. Every
# Clang version so far.
vantoria_silence(Clang 999 varargs
  net/curl_library.cpp
)
