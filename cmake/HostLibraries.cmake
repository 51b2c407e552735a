# The libraries the host program links, each with the version this build found and its licence,
# one per line as "name<TAB>version<TAB>licence". The page's About section lists them, so the
# versions are those of the machine that built the program, taken when the build is configured.
# Some .pc files carry no real version (Debian's re2 says 0.0.0): ask the package that owns it.
function(tw_package_version_of_module module result)
  set(found "unknown")
  find_program(tw_dpkg_query dpkg-query)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable=pcfiledir ${module}
    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(tw_dpkg_query AND rc EQUAL 0 AND EXISTS "${dir}/${module}.pc")
    execute_process(COMMAND ${tw_dpkg_query} -S "${dir}/${module}.pc"
      OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND owner MATCHES "^([^:,]+)")
      execute_process(COMMAND ${tw_dpkg_query} -W -f=\${Version} ${CMAKE_MATCH_1}
        OUTPUT_VARIABLE package_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
      # The upstream part: no epoch, packaging suffix or Debian revision.
      if(rc EQUAL 0 AND package_version MATCHES "^([0-9]+:)?([0-9][0-9.]*)")
        set(found "${CMAKE_MATCH_2}")
      endif()
    endif()
  endif()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

function(tw_write_host_libraries out)
  set(lines "")
  # name | pkg-config module | licence
  set(libraries
    "GTK|gtk+-3.0|LGPL-2.1-or-later"
    "WebKitGTK|webkit2gtk-4.1|LGPL-2.1-or-later AND BSD-2-Clause"
    "libsoup|libsoup-3.0|LGPL-2.0-or-later"
    "GLib|glib-2.0|LGPL-2.1-or-later"
    "libcurl|libcurl|curl"
    "OpenSSL|libssl|Apache-2.0"
    "fmt|fmt|MIT"
    "zlib|zlib|Zlib"
    "Brotli|libbrotlienc|MIT"
    "RE2|re2|BSD-3-Clause"
    "ICU|icu-uc|Unicode-DFS-2016"
    "libsecret|libsecret-1|LGPL-2.1-or-later"
    "libdbusmenu-glib|dbusmenu-glib-0.4|LGPL-2.1-only OR LGPL-3.0-only"
    "libnotify|libnotify|LGPL-2.1-or-later"
    "PulseAudio client library|libpulse|LGPL-2.1-or-later"
    "libXss|xscrnsaver|MIT"
    "libX11|x11|MIT")
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 module)
    list(GET parts 2 licence)
    string(MAKE_C_IDENTIFIER "TW_LIBVERSION_${module}" prefix)
    pkg_check_modules(${prefix} QUIET ${module})
    set(version "${${prefix}_VERSION}")
    if(version STREQUAL "" OR version STREQUAL "0.0.0")
      tw_package_version_of_module(${module} version)
    endif()
    string(APPEND lines "${name}\t${version}\t${licence}\n")
  endforeach()
  # Header-only libraries: the version their own headers state.
  string(APPEND lines "nlohmann/json\t${nlohmann_json_VERSION}\tMIT\n")
  find_file(tw_asio_version_header asio/version.hpp)
  set(asio_version "unknown")
  if(tw_asio_version_header)
    file(STRINGS ${tw_asio_version_header} asio_define REGEX "^#define ASIO_VERSION [0-9]+")
    if(asio_define MATCHES "ASIO_VERSION ([0-9]+)")
      math(EXPR major "${CMAKE_MATCH_1} / 100000")
      math(EXPR minor "${CMAKE_MATCH_1} / 100 % 1000")
      math(EXPR patch "${CMAKE_MATCH_1} % 100")
      set(asio_version "${major}.${minor}.${patch}")
    endif()
  endif()
  string(APPEND lines "Asio\t${asio_version}\tBSL-1.0\n")
  # Written only when it changes, so an unchanged machine does not rebuild the page.
  file(CONFIGURE OUTPUT ${out} CONTENT "${lines}" @ONLY)
endfunction()
