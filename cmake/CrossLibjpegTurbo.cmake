# For the cross builds of the players (Windows, WebAssembly): libjpeg-turbo built once from
# Debian's source package with the build's toolchain (the download, the unpacked source and the
# library stay in the build tree), as the imported target JPEG::JPEG; and the warnings target the
# core's CMake lists link.
# tarvomi_cross_libjpeg_turbo(ARGUMENT...): the ARGUMENTs are added to libjpeg-turbo's CMake
# arguments (its C flags, its SIMD options).
include(ExternalProject)

function(tarvomi_cross_libjpeg_turbo)
  set(prefix ${CMAKE_BINARY_DIR}/libjpeg-turbo)
  ExternalProject_Add(libjpeg_turbo
    PREFIX ${CMAKE_BINARY_DIR}/libjpeg-turbo-build
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DPACKAGE=libjpeg-turbo -DDESTINATION=<SOURCE_DIR>
                     -DWORK=<DOWNLOAD_DIR>/debian -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FetchDebianSource.cmake
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
               -DCMAKE_INSTALL_PREFIX=${prefix}
               -DCMAKE_BUILD_TYPE=MinSizeRel
               -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
               ${ARGN}
    BUILD_BYPRODUCTS ${prefix}/lib/libjpeg.a
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  add_library(JPEG::JPEG STATIC IMPORTED GLOBAL)
  set_target_properties(JPEG::JPEG PROPERTIES IMPORTED_LOCATION ${prefix}/lib/libjpeg.a)
  file(MAKE_DIRECTORY ${prefix}/include)
  target_include_directories(JPEG::JPEG INTERFACE ${prefix}/include)

  add_library(tarvomi_warnings INTERFACE)
  target_compile_options(tarvomi_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion
                                                    $<$<BOOL:${TARVOMI_WERROR}>:-Werror>)
endfunction()
