# The header-only libraries of the Windows build, taken from the build
# machine's Debian headers (libfmt-dev, nlohmann-json3-dev, libcli11-dev)
# through a folder that holds only them, so that the cross compiler sees no
# other header of the build machine. fmt is used header-only.
set(SALVAGE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir fmt nlohmann CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install libfmt-dev, nlohmann-json3-dev and libcli11-dev")
  endif()
  file(COPY /usr/include/${dir} DESTINATION ${SALVAGE_HOST_HEADERS})
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${SALVAGE_HOST_HEADERS})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${SALVAGE_HOST_HEADERS})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${SALVAGE_HOST_HEADERS})

# libjpeg-turbo has no mingw-w64 package: the JPEG decode check is built
# where one is found for the target, otherwise files are judged by their
# markers alone (formats/jpeg_decode_unavailable.cpp).
find_package(JPEG QUIET)
