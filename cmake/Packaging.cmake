# Installation layout and the Debian package (cpack -G DEB).
# sherpa-onnx and onnxruntime are private libraries in lib/<triplet>/zelk, found
# through the executable's RPATH; everything else comes from Debian packages.
include(GNUInstallDirs)

install(TARGETS zelk RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The launcher's two libraries (see src/CMakeLists.txt) go to the private folder.
install(TARGETS zelk_program zelk_window_program LIBRARY DESTINATION "${ZELK_PRIVATE_LIBDIR}"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(target zelk zelk_program zelk_window_program)
  target_link_options(${target} PRIVATE "LINKER:-z,relro,-z,now")
endforeach()
install(FILES
  "${ZELK_SHERPA_DIR}/lib/libsherpa-onnx-c-api.so"
  "${ZELK_SHERPA_DIR}/lib/libonnxruntime.so"
  DESTINATION "${ZELK_PRIVATE_LIBDIR}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The prebuilt libraries come with symbols; the package ships them stripped.
install(CODE "
  foreach(lib libsherpa-onnx-c-api.so libonnxruntime.so)
    execute_process(COMMAND strip --strip-unneeded
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZELK_PRIVATE_LIBDIR}/\${lib}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
install(FILES "${PROJECT_SOURCE_DIR}/resources/polish_helper.py" DESTINATION "${CMAKE_INSTALL_DATADIR}/zelk")
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/cn.zelk.Zelk.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
configure_file("${PROJECT_SOURCE_DIR}/resources/desktop/cn.zelk.Zelk.metainfo.xml"
               "${PROJECT_BINARY_DIR}/cn.zelk.Zelk.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/cn.zelk.Zelk.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/zelk.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "cn.zelk.Zelk.svg")
# The tray's icons by name: symbolic ones a panel recolours, and recording in colour.
foreach(state idle refining)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/zelk-${state}-symbolic.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/status" RENAME "cn.zelk.Zelk-${state}-symbolic.svg")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/zelk-recording.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/status" RENAME "cn.zelk.Zelk-recording.svg")
# Debian policy wants a changelog and a copyright file in every binary package.
set(_docdir "${CMAKE_INSTALL_DATADIR}/doc/zelk")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
file(WRITE "${PROJECT_BINARY_DIR}/packaging/changelog.Debian"
  "zelk (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n -- Zelk <packages@zelk.cn>  Sat, 12 Dec 2026 00:00:00 +0000\n")
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz"
  COMMAND gzip -9nf -k "${PROJECT_BINARY_DIR}/packaging/changelog.Debian"
  DEPENDS "${PROJECT_BINARY_DIR}/packaging/changelog.Debian")
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/packaging/zelk.1.gz"
  COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/resources/man/zelk.1" > "${PROJECT_BINARY_DIR}/packaging/zelk.1.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/resources/man/zelk.1")
add_custom_target(zelk_package_docs ALL DEPENDS "${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz"
                                                 "${PROJECT_BINARY_DIR}/packaging/zelk.1.gz")
install(FILES "${PROJECT_BINARY_DIR}/packaging/zelk.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz" DESTINATION "${_docdir}")
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/copyright" DESTINATION "${_docdir}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "zelk")
set(CPACK_PACKAGE_VENDOR "Zelk")
set(CPACK_PACKAGE_CONTACT "Zelk <packages@zelk.cn>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice dictation for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION "Zelk lives in the system tray: press F2, speak, press F2 again, and the
words appear in the application that had the focus. Recognition runs
locally with sherpa-onnx; history, notes and a personal dictionary stay
on the machine.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zelk.cn/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_PREFIX}/${ZELK_PRIVATE_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: QML modules, the SVG
# icon plugin, the web view, the tray's sound and the tools the app runs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtwebengine, qml6-module-qtwebchannel, libqt6webenginecore6-bin, at-spi2-core, bzip2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-shell-extension-appindicator, pulseaudio | pipewire-pulse, gnome-keyring")
include(CPack)
