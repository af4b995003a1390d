# `make deb`: a Debian package of what `make install` installs. Its Depends come from the shared
# libraries the programs link (dpkg-shlibdeps), plus ffmpeg, which klarvo runs but does not link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klarvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "klarvo developers <klarvo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drag-and-drop media converter")
set(CPACK_PACKAGE_DESCRIPTION "Drop videos, still images or folders of numbered PNG frames on one window,
pick a preset, and klarvo converts them with ffmpeg and its own image tool. Swedish user interface.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, xdg-utils, libglib2.0-bin")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
