# Installing the kit, `cmake --install BUILD [--prefix DIR]`, and its Debian package, `cpack -G DEB`
# in the build folder:
#   bin/tarnwick-font, bin/vkit                         the generator tool and the virtual kit
#   share/man/man1/tarnwick-font.1.gz, vkit.1.gz        their manual pages, made from --help
#   share/applications/tarnwick-font.desktop            the tool in the desktop's menu
#   share/icons/hicolor/SxS/apps/tarnwick-font.png      its icon at the sizes the window draws
#   lib/tarnwick/tarnwick.elf, .bin, .hex               the firmware image, for vkit and flashing
#   lib/tarnwick/plugins/vkit-window.so                 vkit's live window, loaded for --window
#   share/doc/tarnwick-kit/copyright, changelog.gz      the licences (the fonts' too) and the changes
#   share/lintian/overrides/tarnwick-kit                what lintian flags in the firmware, and why
# The generator is installed as tarnwick-font: Debian's libxgks-dev already ships /usr/bin/font.
# In the build tree it stays bin/font.
include(GNUInstallDirs)

set(KIT_FONT_COMMAND tarnwick-font)
set(KIT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-kit)

# Installed as targets, so that a stripping install (cpack, cmake --install --strip) strips
# them; then the generator takes its installed name, and all lose the compiler's notes as
# Debian's own packages do.
set(installed_files)
foreach(program font vkit)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND installed_files ${CMAKE_INSTALL_BINDIR}/${program})
  endif()
endforeach()
if(TARGET vkit_window_plugin)
  install(TARGETS vkit_window_plugin LIBRARY DESTINATION ${KIT_WINDOW_PLUGIN_INSTALL_DIR})
  list(APPEND installed_files ${KIT_WINDOW_PLUGIN_INSTALL_DIR}/vkit-window.so)
endif()
if(installed_files)
  list(TRANSFORM installed_files REPLACE "/font$" "/${KIT_FONT_COMMAND}")
  set(prefix "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}")
  set(code "")
  if(TARGET font)
    set(bin "${prefix}/${CMAKE_INSTALL_BINDIR}")
    string(APPEND code "file(RENAME \"${bin}/font\" \"${bin}/${KIT_FONT_COMMAND}\")\n")
  endif()
  foreach(file IN LISTS installed_files)
    string(APPEND code "if(CMAKE_INSTALL_DO_STRIP)\n"
                       "  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note\n"
                       "                          \"${prefix}/${file}\" COMMAND_ERROR_IS_FATAL ANY)\n"
                       "endif()\n")
  endforeach()
  install(CODE "${code}")
endif()

if(TARGET font_desktop_icons)
  install(FILES ${CMAKE_SOURCE_DIR}/tool/app/tarnwick-font.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(DIRECTORY ${KIT_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# Manual pages from each program's --help, made at build time with help2man (when installed).
# The programs are run by the names they are installed under, from a folder of links.
find_program(KIT_HELP2MAN help2man)
find_program(KIT_GZIP gzip)
if(KIT_HELP2MAN AND KIT_GZIP AND TARGET font AND TARGET vkit)
  set(man_dir ${CMAKE_BINARY_DIR}/share/man/man1)
  set(man_links ${CMAKE_BINARY_DIR}/share/man/programs)
  set(man_pages)
  foreach(page "${KIT_FONT_COMMAND};font;glyph lines and picture arrays for panel firmware"
               "vkit;vkit;run panel firmware on an emulated STM32F103 board")
    list(GET page 0 command)
    list(GET page 1 target)
    list(GET page 2 summary)
    add_custom_command(
      OUTPUT ${man_dir}/${command}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir} ${man_links}
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${man_links}/${command}
      COMMAND ${CMAKE_COMMAND} -E env PATH=${man_links}:$ENV{PATH} QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
              ${KIT_HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${summary}
              --version-string=${PROJECT_VERSION} --output=${man_dir}/${command}.1 ${command}
      COMMAND ${KIT_GZIP} -9nf ${man_dir}/${command}.1
      DEPENDS ${target}
      COMMENT "Writing the manual page of ${command}"
      VERBATIM)
    list(APPEND man_pages ${man_dir}/${command}.1.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual pages (scripts/install-deps.sh installs it)")
endif()

# The firmware comes from its own build (here or the one KIT_FIRMWARE_DIR names); a host-only
# build without one installs the programs alone. It is an ARM image, so it goes below lib/.
install(FILES ${KIT_FIRMWARE_DIR}/tarnwick.elf ${KIT_FIRMWARE_DIR}/tarnwick.bin ${KIT_FIRMWARE_DIR}/tarnwick.hex
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarnwick OPTIONAL)

# Debian's documents of the package: the copyright file, the changelog (compressed as Debian
# wants it) and the lintian overrides.
set(changelog ${CMAKE_BINARY_DIR}/share/doc/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/doc
  COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/packaging/debian/changelog' > '${changelog}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${changelog} DESTINATION ${KIT_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tarnwick-kit)

set(CPACK_PACKAGE_NAME tarnwick-kit)
set(CPACK_PACKAGE_VENDOR "Dotwright")
set(CPACK_PACKAGE_CONTACT "Dotwright <dotwright@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "glyph and picture array generator and virtual kit for an ILI9341 panel")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "tarnwick-font renders characters of any installed font into glyph-table\n"
       "lines and converts pictures into plain or compressed RGB565 C arrays, in a\n"
       "window or on the command line. vkit runs the firmware image on an emulated\n"
       "Cortex-M3 board with its 240 x 320 ILI9341 panel. The firmware image itself\n"
       "is in /usr/lib/tarnwick.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from the programs themselves; the fonts the tool draws with by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Capstone too: vkit loads it at run time, so the scan of what the programs link cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-wqy-zenhei, fonts-dejavu-core")
if(KIT_CAPSTONE_PACKAGE)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${KIT_CAPSTONE_PACKAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-unifont, fonts-dseg")
include(CPack)
