# Libraries come from Debian's packages through pkg-config. For static builds the --static flags
# bring each library's private dependencies along; for cross builds the toolchain file points
# PKG_CONFIG_LIBDIR at the target's multiarch folder.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(zr_pkg name)
  set(static_flag "")
  if(ZR_STATIC)
    set(static_flag "--static")
  endif()
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} ${static_flag} --cflags ${ARGN}
                  OUTPUT_VARIABLE cflags RESULT_VARIABLE rc1 OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} ${static_flag} --libs ${ARGN}
                  OUTPUT_VARIABLE libs RESULT_VARIABLE rc2 OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
    message(FATAL_ERROR "pkg-config cannot find ${ARGN}")
  endif()
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  add_library(zr_dep_${name} INTERFACE)
  # Library headers are system headers: their warnings are not ours to fix.
  foreach(flag IN LISTS cflags)
    if(flag MATCHES "^-I(.*)")
      target_include_directories(zr_dep_${name} SYSTEM INTERFACE ${CMAKE_MATCH_1})
    else()
      target_compile_options(zr_dep_${name} INTERFACE ${flag})
    endif()
  endforeach()
  target_link_libraries(zr_dep_${name} INTERFACE ${libs})
  add_library(zr::${name} ALIAS zr_dep_${name})
endfunction()

zr_pkg(png libpng)
zr_pkg(jpeg libjpeg)
zr_pkg(webp libwebp)
zr_pkg(zlib zlib)
zr_pkg(minizip minizip)

# Header-only libraries.
add_library(zr_dep_json INTERFACE)
target_compile_definitions(zr_dep_json INTERFACE JSON_NOEXCEPTION=1)
add_library(zr::json ALIAS zr_dep_json)
add_library(zr_dep_stb INTERFACE)
target_include_directories(zr_dep_stb SYSTEM INTERFACE /usr/include/stb)
add_library(zr::stb ALIAS zr_dep_stb)
