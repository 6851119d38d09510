# The installer file as it is shipped (VANTORIA_RELEASE): one executable that runs on a desktop
# carrying what every GTK 3 desktop carries and nothing else.
#
# What a desktop carries: glibc; GTK 3 with the libraries the GTK 3 package itself depends on
# (GDK, GdkPixbuf, ATK, cairo, pango, HarfBuzz, GLib, X11, zlib); fontconfig with FreeType;
# OpenSSL 3's libcrypto. Everything else the installer uses is linked into the file: pugixml,
# libdeflate, c-ares where the build uses it, and the C++ runtime (libstdc++, libgcc). libcurl is
# never linked: it is loaded at run time (net/curl_library.h).
#
# After the executable is linked, the build checks what it asks of the system (see
# CheckRuntimeNeeds.cmake): only the libraries above, and no glibc or OpenSSL symbol newer than
# the oldest versions the README promises.

# The oldest versions the installer file runs with. GTK and GLib are held to theirs at compile
# time (any newer function is an error, see CMakeLists.txt); glibc and OpenSSL by the symbol
# versions the file needs. glibc 2.36 is what the linked-in C++ runtime of Debian 12's GCC asks
# for (arc4random, behind std::random_device); the installer's own code needs 2.34.
set(VANTORIA_OLDEST_GLIBC "2.36")
set(VANTORIA_OLDEST_OPENSSL "3.0.0")

# Sonames the installer file may need from the system.
set(VANTORIA_DESKTOP_LIBRARIES
  libc.so.6 libm.so.6 ld-linux-x86-64.so.2
  libgtk-3.so.0 libgdk-3.so.0 libgdk_pixbuf-2.0.so.0 libatk-1.0.so.0
  libcairo.so.2 libcairo-gobject.so.2
  libpango-1.0.so.0 libpangocairo-1.0.so.0 libpangoft2-1.0.so.0 libharfbuzz.so.0
  libglib-2.0.so.0 libgobject-2.0.so.0 libgio-2.0.so.0
  libX11.so.6 libz.so.1
  libfontconfig.so.1 libfreetype.so.6
  libcrypto.so.3
)

# Makes the imported library <target> link the static archive <archive> (a file name such as
# libpugixml.a, looked for beside the shared library and in the usual places) instead of its
# shared library. <mode> REQUIRED fails the configuration when the archive is missing (a release
# must not quietly depend on a library that desktops lack); OPTIONAL keeps the shared library.
function(vantoria_link_archive target archive mode)
  if(NOT TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "VANTORIA_ARCHIVE_${archive}" variable)
  find_library(${variable} NAMES ${archive})
  if(NOT ${variable})
    if(mode STREQUAL "OPTIONAL")
      message(STATUS "${archive} not found: ${target} stays a shared library")
      return()
    endif()
    message(FATAL_ERROR "The release links ${target} statically, but ${archive} was not found "
                        "(install its -dev package)")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${${variable}}")
  else()
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${${variable}}"
                                               IMPORTED_LOCATION_NONE "${${variable}}")
    get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
    foreach(config IN LISTS configs)
      set_target_properties(${target} PROPERTIES IMPORTED_LOCATION_${config} "${${variable}}")
    endforeach()
  endif()
  message(STATUS "${target} linked statically from ${${variable}}")
endfunction()

# Repoints the libraries desktops lack, found at the top level, to their archives. Call after the
# find_package / pkg_check_modules calls.
function(vantoria_link_lacking_archives mode)
  vantoria_link_archive(pugixml::pugixml libpugixml.a ${mode})
  vantoria_link_archive(PkgConfig::LIBDEFLATE libdeflate.a ${mode})
  # c-ares, under the names its CMake package and pkg-config give it.
  foreach(cares_target c-ares::cares c-ares::cares_shared PkgConfig::CARES PkgConfig::LIBCARES)
    vantoria_link_archive(${cares_target} libcares.a ${mode})
  endforeach()
endfunction()

# The release: what desktops lack linked in, the C++ runtime too, for every executable.
macro(vantoria_release_linking)
  vantoria_link_lacking_archives(REQUIRED)
  add_link_options(-static-libstdc++ -static-libgcc -Wl,--as-needed)
endmacro()

# Every other build except the sanitized ones links the installer program itself the way the
# release does (vantoria_installer_linking), so that the program measured and run in development
# starts as the shipped file does: each shared library the dynamic loader maps and binds before
# main costs start-up time (pugixml, libdeflate, c-ares and the C++ runtime together about 1 ms
# of the 40 ms to the first frame). The other executables (tests, tools) keep the shared C++
# runtime their libraries (GoogleTest) were built against. Sanitized builds keep everything shared.
macro(vantoria_development_linking)
  vantoria_link_lacking_archives(OPTIONAL)
  set(VANTORIA_INSTALLER_STATIC_RUNTIME ON)
endmacro()

# Links the C++ runtime into the installer program where the build asks for it.
function(vantoria_installer_linking target)
  if(VANTORIA_INSTALLER_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
  endif()
endfunction()

# Checks the linked <target> after every link (see CheckRuntimeNeeds.cmake).
function(vantoria_check_runtime_needs target)
  string(REPLACE ";" "," allowed "${VANTORIA_DESKTOP_LIBRARIES}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -DFILE=$<TARGET_FILE:${target}>
      -DALLOWED=${allowed}
      -DOLDEST_GLIBC=${VANTORIA_OLDEST_GLIBC}
      -DOLDEST_OPENSSL=${VANTORIA_OLDEST_OPENSSL}
      -DREADELF=${CMAKE_READELF}
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckRuntimeNeeds.cmake
    COMMENT "Checking what ${target} needs from the desktop"
    VERBATIM)
endfunction()
