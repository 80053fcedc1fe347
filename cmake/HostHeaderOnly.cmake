# SPDX-License-Identifier: MIT
# CLI11, nlohmann_json and standalone Asio for a cross-build: all three are
# header-only, so the build machine's copies (Debian's libcli11-dev,
# nlohmann-json3-dev, libasio-dev) compile for the target as they are. The
# toolchain keeps the host's /usr/include out of the search (it holds glibc's
# headers, which must never shadow the target's), so the three are linked
# into a folder of their own in the build tree and only that folder goes on
# the include path.
set(_host_include /usr/include)
set(_staged ${CMAKE_BINARY_DIR}/host-header-only)
file(MAKE_DIRECTORY ${_staged})
foreach(_entry CLI nlohmann asio asio.hpp)
  if(NOT EXISTS ${_host_include}/${_entry})
    message(FATAL_ERROR "${_host_include}/${_entry} is missing: install libcli11-dev, nlohmann-json3-dev and libasio-dev")
  endif()
  file(CREATE_LINK ${_host_include}/${_entry} ${_staged}/${_entry} SYMBOLIC)
endforeach()

add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_staged})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_staged})
set(NRFLASH_ASIO_INCLUDE_DIR ${_staged})
