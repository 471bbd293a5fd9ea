# The Debian packages: `cpack -G DEB` in a build tree, or `make package`.
# Three of them, so that a recording server takes korvane-cli without Qt:
#   korvane-cli       the engine's program, its manual page and the watch unit
#   korvane-decoders  the FFmpeg modules korvane-cli loads when asked to decode
#   korvane           the window, which needs the other two's version
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "korvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trims MPEG-2 transport stream recordings to their programme")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli decoders window)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "korvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries each program links come from dpkg-shlibdeps; Qt's platform
# plugins are loaded at run time, so no linked library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(korvane_same_version "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME korvane-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "korvane-decoders ${korvane_same_version}")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
    "trims MPEG-2 transport stream recordings to their programme\n"
    "korvane-cli analyses a TV recording held as an MPEG-2 transport stream,\n"
    "finds where the programme begins and ends (from the changes of audio\n"
    "channel layout and picture size, or from the broadcast's clock and\n"
    "guide) and writes it byte for byte into a new file. Its watch command\n"
    "trims each recording that lands in a folder, as a systemd user service\n"
    "on a recording server. It needs no window system.")

set(CPACK_DEBIAN_DECODERS_PACKAGE_NAME korvane-decoders)
set(CPACK_DEBIAN_DECODERS_PACKAGE_DEPENDS "korvane-cli ${korvane_same_version}")
string(CONCAT CPACK_DEBIAN_DECODERS_DESCRIPTION
    "FFmpeg modules of korvane-cli\n"
    "The module korvane-cli loads for what needs decoding: the pictures\n"
    "either side of a cut (korvane-cli preview) and the sound that commercial\n"
    "breaks are found in (--breaks, --drop-breaks, --split-breaks). Trimming\n"
    "needs none of it.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME korvane)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "korvane-cli ${korvane_same_version}, qt6-qpa-plugins")
string(CONCAT CPACK_DEBIAN_WINDOW_DESCRIPTION
    "trims MPEG-2 transport stream recordings to their programme (window)\n"
    "korvane is the Qt window of korvane-cli: drop a TV recording on it, see\n"
    "the streams, the segments and the pictures either side of the cut, and\n"
    "write the programme byte for byte into a new file.")

include(CPack)
