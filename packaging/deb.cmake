# The Debian package, made by cpack -G DEB in the build folder: its
# fields, its changelog and copyright file, and what cpack adds to the
# installed files. Included by the top CMakeLists.txt after the install
# rules.

# The Debian package's changelog, and its copyright file in Debian's
# machine-readable format, made from LICENSE: its copyright line, then
# the terms as the text of the license field, where each line begins with
# a blank and a blank line is written " .".
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the terms")
endif()
set(FONTDEFB_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n" "\n " terms " ${terms}")
string(REPLACE "\n \n" "\n .\n" FONTDEFB_LICENSE_TERMS "${terms}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

# The package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fontdefb)
set(CPACK_PACKAGE_VENDOR "fontdefb authors")
set(CPACK_PACKAGE_CONTACT "${FONTDEFB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert bitmap fonts to Z80 assembler DEFB lines")
set(CPACK_PACKAGE_DESCRIPTION "fontdefb reads a bitmap font saved as a PNG image or an X BitMap
(XBM) file, or a font file (TrueType, OpenType, PCF, BDF, FON, PSF
console fonts, gzip'd or not), and writes its bytes as Z80 assembler
DEFB lines, leftmost pixel in the most significant bit, one line for
each 8x8 character (mode 32) or each pair of 4-pixel-wide characters
(mode 64), each labelled with its codes.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are worked out by dpkg-shlibdeps, which needs file(1).
# Without it: the packages of the libraries the tool links (readelf -d:
# libc.so.6 and libz.so.1 for gzip'd input; and the libraries the tool
# loads when it needs them, libfreetype.so.6 for font files and
# libpng16.so.16 for PNG images); the package test checks them against
# dpkg-shlibdeps.
set(FONTDEFB_FALLBACK_DEPENDS libc6)
if(FONTDEFB_FONTS)
  string(APPEND FONTDEFB_FALLBACK_DEPENDS ", libfreetype6")
endif()
if(FONTDEFB_PNG)
  string(APPEND FONTDEFB_FALLBACK_DEPENDS ", libpng16-16")
endif()
string(APPEND FONTDEFB_FALLBACK_DEPENDS ", zlib1g")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FILE_COMMAND file)
if(DPKG_SHLIBDEPS AND FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # FreeType and libpng are loaded when a font file or a PNG needs them,
  # so dpkg-shlibdeps does not see them: named here, beside what it finds
  # (libpng16-16's own shlibs give 1.6.2-1).
  set(FONTDEFB_LOADED_DEPENDS)
  if(FONTDEFB_FONTS)
    list(APPEND FONTDEFB_LOADED_DEPENDS "libfreetype6 (>= 2.6)")
  endif()
  if(FONTDEFB_PNG)
    list(APPEND FONTDEFB_LOADED_DEPENDS "libpng16-16 (>= 1.6.2-1)")
  endif()
  list(JOIN FONTDEFB_LOADED_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${FONTDEFB_FALLBACK_DEPENDS}")
endif()
set(CPACK_STRIP_FILES ON)
# Debian wants the manual page and the changelog compressed, and the
# copyright file beside the changelog; cpack adds them to the staged files
# (a plain install leaves the page as it is).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_docs.cmake)
set(CPACK_FONTDEFB_MAN_PAGE ${CMAKE_INSTALL_MANDIR}/man1/fontdefb.1)
set(CPACK_FONTDEFB_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_FONTDEFB_DOCS ${PROJECT_BINARY_DIR}/doc)
include(CPack)
