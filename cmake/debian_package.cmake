# The Debian package of both programs: `cpack -G DEB` in a build tree, or
# `make package`. It holds whatever the install rules put under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "korvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trims the lead-in from MPEG-2 transport stream recordings")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "korvane analyses a TV recording held as an MPEG-2 transport stream, finds where\n"
    "the main programme begins from the changes of audio channel layout and picture\n"
    "size, and copies the recording from there to its end into a new file. It comes\n"
    "as a Qt window, korvane, and a command-line program, korvane-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "korvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries the programs link come from dpkg-shlibdeps; Qt's platform
# plugins are loaded at run time, so no linked library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")

include(CPack)
