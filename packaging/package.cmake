# Installing the Linux program (cmake --install) and the Debian package made from that install
# (cpack -G DEB): the program, its desktop entry, its AppStream metainfo and its icon in the
# hicolor sizes. The metainfo is installed as made at configure time, with the program's version in
# its release and the address of its screenshots.
include(GNUInstallDirs)
# The metainfo's screenshots are the pictures in docs/screenshots, where the repository publishes them.
set(TAMSEL_SCREENSHOT_BASE_URL "https://tamsel.fm/desktop/docs/screenshots"
    CACHE STRING "The web address of the repository's docs/screenshots folder, for the AppStream metainfo")
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/de.tamsel.tamsel_fm.metainfo.xml
               ${PROJECT_BINARY_DIR}/packaging/de.tamsel.tamsel_fm.metainfo.xml @ONLY)
install(TARGETS tamsel_fm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/de.tamsel.tamsel_fm.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/packaging/de.tamsel.tamsel_fm.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${TAMSEL_ICON_DIR}/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME de.tamsel.tamsel_fm.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamsel-fm)
set(CPACK_PACKAGE_VERSION ${TAMSEL_DISPLAY_VERSION})
set(CPACK_PACKAGE_VENDOR "Tamsel FM")
set(CPACK_PACKAGE_CONTACT "Tamsel FM <desktop@tamsel.fm>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live radio of the Tamsel FM network")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the program links, found by dpkg-shlibdeps (GStreamer's core among them); the
# GStreamer plugins the player loads at run time (the HTTP source, ICY, MP3 and the sound server's
# sink from the good set, conversion and the type finder from the base set, the AAC decoder from
# libav) and GIO's TLS back end for https streams; the session bus for the media controls and the
# sleep inhibition.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base (>= 1.22), gstreamer1.0-plugins-good (>= 1.22), gstreamer1.0-libav, glib-networking, dbus-user-session | dbus-x11, qt6-qpa-plugins")
# Without a sound server, the player plays through ALSA.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-alsa")
# Qt's Wayland platform plugin: the program runs natively on Wayland desktops (X11 after it).
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-wayland")
set(CPACK_STRIP_FILES ON)
include(CPack)
