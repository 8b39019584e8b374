# libpng for the Windows program, built from Debian's libpng1.6 source package:
# the orig tarball with Debian's patch series (its security fixes), unpacked
# into the build tree at configure time, configured by libpng's own prebuilt
# pnglibconf.h and linked with the static zlib of libz-mingw-w64-dev.
# Exposes the static library target mosun_png.
set(png_dist "${CMAKE_SOURCE_DIR}/third_party/libpng")
file(GLOB png_orig "${png_dist}/libpng1.6_*.orig.tar.*")
file(GLOB png_debian "${png_dist}/libpng1.6_*.debian.tar.*")
if(NOT png_orig)
  message(FATAL_ERROR "libpng's source is missing from ${png_dist}: run scripts/setup")
endif()
list(GET png_orig 0 png_orig)
if(png_debian)
  list(GET png_debian 0 png_debian)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png_orig} ${png_debian})

set(png_root "${CMAKE_BINARY_DIR}/libpng")
set(png_src "${png_root}/source")
file(SHA256 "${png_orig}" png_stamp)
if(png_debian)
  file(SHA256 "${png_debian}" png_debian_hash)
  string(APPEND png_stamp " ${png_debian_hash}")
endif()
set(png_old_stamp "")
if(EXISTS "${png_root}/stamp")
  file(READ "${png_root}/stamp" png_old_stamp)
endif()

if(NOT png_old_stamp STREQUAL png_stamp OR NOT EXISTS "${png_src}/pnglibconf.h")
  file(REMOVE_RECURSE "${png_root}")
  file(ARCHIVE_EXTRACT INPUT "${png_orig}" DESTINATION "${png_root}/unpack")
  file(GLOB png_top LIST_DIRECTORIES true "${png_root}/unpack/libpng-*")
  file(RENAME "${png_top}" "${png_src}")
  if(png_debian)
    file(ARCHIVE_EXTRACT INPUT "${png_debian}" DESTINATION "${png_root}/unpack")
    file(STRINGS "${png_root}/unpack/debian/patches/series" png_series)
    foreach(patch_name ${png_series})
      string(STRIP "${patch_name}" patch_name)
      if(patch_name STREQUAL "" OR patch_name MATCHES "^#")
        continue()
      endif()
      execute_process(
        COMMAND patch -p1 -s -N -i "${png_root}/unpack/debian/patches/${patch_name}"
        WORKING_DIRECTORY "${png_src}" RESULT_VARIABLE patch_result)
      if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "libpng: Debian's ${patch_name} does not apply")
      endif()
    endforeach()
  endif()
  file(COPY_FILE "${png_src}/scripts/pnglibconf.h.prebuilt" "${png_src}/pnglibconf.h")
  file(REMOVE_RECURSE "${png_root}/unpack")
  file(WRITE "${png_root}/stamp" "${png_stamp}")
endif()

set(png_sources png pngerror pngget pngmem pngpread pngread pngrio pngrtran
  pngrutil pngset pngtrans pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM png_sources PREPEND "${png_src}/")
list(TRANSFORM png_sources APPEND ".c")
add_library(mosun_png STATIC ${png_sources})
target_include_directories(mosun_png SYSTEM PUBLIC "${png_src}")
# Outside code: its warnings are not ours to fix.
target_compile_options(mosun_png PRIVATE -w)
# The static zlib, never the import library of zlib1.dll beside it.
find_library(MOSUN_ZLIB NAMES libz.a REQUIRED)
target_link_libraries(mosun_png PUBLIC "${MOSUN_ZLIB}")
