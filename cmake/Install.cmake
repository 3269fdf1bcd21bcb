# Installing the kit, `cmake --install BUILD [--prefix DIR]`, and its Debian package, `cpack -G DEB`
# in the build folder:
#   bin/font, bin/vkit                                  the generator tool and the virtual kit
#   share/applications/tarnwick-font.desktop            the tool in the desktop's menu
#   share/icons/hicolor/SxS/apps/tarnwick-font.png      its icon at the sizes the window draws
#   share/tarnwick/tarnwick.elf, .bin, .hex             the firmware image, for vkit and flashing
include(GNUInstallDirs)

foreach(program font vkit)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET font_desktop_icons)
  install(FILES ${CMAKE_SOURCE_DIR}/tool/app/tarnwick-font.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(DIRECTORY ${KIT_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# The firmware comes from its own build (here or the one KIT_FIRMWARE_DIR names); a host-only
# build without one installs the programs alone.
install(FILES ${KIT_FIRMWARE_DIR}/tarnwick.elf ${KIT_FIRMWARE_DIR}/tarnwick.bin ${KIT_FIRMWARE_DIR}/tarnwick.hex
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick OPTIONAL)

set(CPACK_PACKAGE_NAME tarnwick-kit)
set(CPACK_PACKAGE_VENDOR "Dotwright")
set(CPACK_PACKAGE_CONTACT "Dotwright <dotwright@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Glyph and picture array generator and virtual kit for an ILI9341 panel")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "font renders characters of any installed font into glyph-table lines and\n"
       "converts pictures into plain or compressed RGB565 C arrays, in a window or\n"
       "on the command line. vkit runs the firmware image on an emulated Cortex-M3\n"
       "board with its 240 x 320 ILI9341 panel. The firmware image itself is in\n"
       "/usr/share/tarnwick.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Libraries from the programs themselves; the fonts the tool draws with by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-wqy-zenhei, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-unifont, fonts-dseg")
include(CPack)
