# Release builds get the hardening flags Debian builds its packages with, as
# dpkg-buildflags gives them (fortify, stack protector, format checks, relro,
# bindnow). PIE is the Debian compiler's default, so dpkg-buildflags does not
# add it and neither do we: Qt wants its users built with -fPIC, which a
# forced -fPIE would override. The optimisation level and debug information
# stay the build type's: CMake's Release flags decide those.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()

find_program(TAVRELIN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TAVRELIN_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (package dpkg-dev): this Release build is not hardened")
  return()
endif()

function(tavrelin_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
      DEB_BUILD_MAINT_OPTIONS=hardening=+all
      "DEB_${kind}_MAINT_STRIP=-g -O2"
      ${TAVRELIN_DPKG_BUILDFLAGS} --get ${kind}
    # -ffile-prefix-map names the folder it is asked from: the sources'.
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tavrelin_buildflags(CPPFLAGS cppflags)
tavrelin_buildflags(CXXFLAGS cxxflags)
tavrelin_buildflags(LDFLAGS ldflags)
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})
list(JOIN cppflags " " all)
list(JOIN cxxflags " " more)
list(JOIN ldflags " " link)
message(STATUS "Debian hardening: ${all} ${more} ${link}")
