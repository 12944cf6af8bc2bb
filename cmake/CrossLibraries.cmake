# For the cross builds of the players (Windows, WebAssembly): libraries built once from Debian's
# source packages with the build's toolchain (the download, the unpacked source and the library
# stay in the build tree), and the warnings target the core's CMake lists link.
include(ExternalProject)

# tarvomi_debian_source_library(NAME PACKAGE package LIBRARY file IMPORTED target
#                               [CMAKE_ARGS argument...]): builds the source package with CMake
# as the external project NAME (its source unpacked in NAME-source of the build folder), its
# static library lib/LIBRARY as the imported target IMPORTED; the CMAKE_ARGS are added to the
# package's own CMake arguments.
function(tarvomi_debian_source_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;LIBRARY;IMPORTED" "CMAKE_ARGS")
  set(prefix ${CMAKE_BINARY_DIR}/${name})
  ExternalProject_Add(${name}
    PREFIX ${CMAKE_BINARY_DIR}/${name}-build
    SOURCE_DIR ${CMAKE_BINARY_DIR}/${name}-source
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DPACKAGE=${arg_PACKAGE} -DDESTINATION=<SOURCE_DIR>
                     -DWORK=<DOWNLOAD_DIR>/debian -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FetchDebianSource.cmake
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
               -DCMAKE_INSTALL_PREFIX=${prefix}
               -DCMAKE_BUILD_TYPE=MinSizeRel
               ${arg_CMAKE_ARGS}
    BUILD_BYPRODUCTS ${prefix}/lib/${arg_LIBRARY}
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  add_library(${arg_IMPORTED} STATIC IMPORTED GLOBAL)
  set_target_properties(${arg_IMPORTED} PROPERTIES IMPORTED_LOCATION ${prefix}/lib/${arg_LIBRARY})
  file(MAKE_DIRECTORY ${prefix}/include)
  target_include_directories(${arg_IMPORTED} INTERFACE ${prefix}/include)
endfunction()

# tarvomi_debian_source(NAME PACKAGE package FILES file... DIRECTORY variable): fetches and
# unpacks the source package only, as the external project NAME, for a library the build makes
# from the FILES (paths in the source, which targets depend on NAME to get); the unpacked
# source's folder is set in `variable`.
function(tarvomi_debian_source name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;DIRECTORY" "FILES")
  set(source ${CMAKE_BINARY_DIR}/${name}-source)
  list(TRANSFORM arg_FILES PREPEND ${source}/ OUTPUT_VARIABLE files)
  ExternalProject_Add(${name}
    PREFIX ${CMAKE_BINARY_DIR}/${name}-build
    SOURCE_DIR ${source}
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DPACKAGE=${arg_PACKAGE} -DDESTINATION=<SOURCE_DIR>
                     -DWORK=<DOWNLOAD_DIR>/debian -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FetchDebianSource.cmake
    CONFIGURE_COMMAND "" BUILD_COMMAND "" INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${files}
    LOG_DOWNLOAD ON LOG_OUTPUT_ON_FAILURE ON)
  set(${arg_DIRECTORY} ${source} PARENT_SCOPE)
endfunction()

# libjpeg-turbo as JPEG::JPEG; the ARGUMENTs are added to its CMake arguments (its C flags, its
# SIMD options).
function(tarvomi_cross_libjpeg_turbo)
  tarvomi_debian_source_library(libjpeg_turbo PACKAGE libjpeg-turbo LIBRARY libjpeg.a
                                IMPORTED JPEG::JPEG
                                CMAKE_ARGS -DENABLE_SHARED=OFF -DENABLE_STATIC=ON
                                           -DWITH_TURBOJPEG=OFF ${ARGN})
endfunction()

add_library(tarvomi_warnings INTERFACE)
target_compile_options(tarvomi_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion
                                                  $<$<BOOL:${TARVOMI_WERROR}>:-Werror>)
