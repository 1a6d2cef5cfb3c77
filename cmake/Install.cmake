# What `make install` puts where, by the freedesktop conventions, all named after one
# reverse-DNS application id:
#   lib/corvid-deck-panel/CorvidDeckPanel/      the application folder (executable, Resources/)
#   lib/corvid-deck-panel/Documentation/        the manuals, beside it, where the program looks
#   bin/corvid-deck-panel                       a link to the executable; the program finds its
#                                               folder from /proc/self/exe, not from argv[0]
#   share/applications/<id>.desktop             the application list's entry
#   share/metainfo/<id>.metainfo.xml            the software centres' description
#   share/icons/hicolor/<N>x<N>/apps/<id>.png   the icon at the usual sizes (scalable/ for SVG)
#   <udev rules folder>/70-corvid-deck.rules    access to the interface for the user at the seat
# The Debian package (make deb) is made by CPack from the same rules.

set(KV_APP_ID com.velmora.CorvidDeckPanel)
set(KV_APP_FOLDER lib/corvid-deck-panel)
set(KV_ICON_SIZES 16 22 24 32 48 64 128 256)

# udev reads rules below /usr/lib and /usr/local/lib, never below other prefixes: those need
# the folder given (for instance -DKV_UDEV_RULES_DIR=/etc/udev/rules.d).
if(NOT KV_UDEV_RULES_DIR)
  set(KV_UDEV_RULES_DIR ${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d)
endif()

install(TARGETS corvid-deck-panel RUNTIME DESTINATION ${KV_APP_FOLDER}/CorvidDeckPanel)
install(DIRECTORY ${KV_RESOURCES_DIR} DESTINATION ${KV_APP_FOLDER}/CorvidDeckPanel)
install(DIRECTORY ${KV_DOCUMENTATION_DIR} DESTINATION ${KV_APP_FOLDER})

# A relative link, so the tree works wherever it is staged (DESTDIR, the package).
set(_launcher ${CMAKE_BINARY_DIR}/install/corvid-deck-panel)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ../${KV_APP_FOLDER}/CorvidDeckPanel/corvid-deck-panel ${_launcher} SYMBOLIC)
install(FILES ${_launcher} DESTINATION bin)

# Exec by the Desktop Entry rules: the whole path in double quotes with '"', '`', '$' and '\'
# escaped and '%' doubled, then the key file's own escaping of '\'.
set(_exec ${CMAKE_INSTALL_PREFIX}/bin/corvid-deck-panel)
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "\"" "\\\"" _exec "${_exec}")
string(REPLACE "`" "\\`" _exec "${_exec}")
string(REPLACE "$" "\\$" _exec "${_exec}")
string(REPLACE "%" "%%" _exec "${_exec}")
string(REPLACE "\\" "\\\\" _exec "${_exec}")
set(KV_DESKTOP_EXEC "\"${_exec}\"")
set(_desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
configure_file(${_desktop_dir}/${KV_APP_ID}.desktop.in ${CMAKE_BINARY_DIR}/install/${KV_APP_ID}.desktop @ONLY)
configure_file(${_desktop_dir}/${KV_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/install/${KV_APP_ID}.metainfo.xml
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/${KV_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/install/${KV_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The skin's artwork: AppIcon_<N>.png drawn into the bundle at build time by
# tools/skin-pictures (or kept in resources/pictures); until then a stand-in drawn at build
# time, so the desktop never shows a blank icon.
set(_pictures ${PROJECT_SOURCE_DIR}/resources/pictures)
set(_artwork FALSE)
foreach(_size ${KV_ICON_SIZES})
  if(TARGET skin-pictures OR EXISTS ${_pictures}/AppIcon_${_size}.png)
    set(_artwork TRUE)
    install(FILES ${KV_RESOURCES_DIR}/pictures/AppIcon_${_size}.png
      DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME ${KV_APP_ID}.png)
  endif()
endforeach()
if(EXISTS ${_pictures}/AppIcon.svg)
  set(_artwork TRUE)
  install(FILES ${KV_RESOURCES_DIR}/pictures/AppIcon.svg DESTINATION share/icons/hicolor/scalable/apps
    RENAME ${KV_APP_ID}.svg)
endif()
if(NOT _artwork)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_icon_dir ${CMAKE_BINARY_DIR}/install/icons)
  set(_icons)
  foreach(_size ${KV_ICON_SIZES})
    list(APPEND _icons ${_icon_dir}/${_size}.png)
    install(FILES ${_icon_dir}/${_size}.png DESTINATION share/icons/hicolor/${_size}x${_size}/apps
      RENAME ${KV_APP_ID}.png)
  endforeach()
  add_custom_command(OUTPUT ${_icons}
    COMMAND Python3::Interpreter ${_desktop_dir}/make-placeholder-icon.py ${_icon_dir} ${KV_ICON_SIZES}
    DEPENDS ${_desktop_dir}/make-placeholder-icon.py VERBATIM)
  add_custom_target(kv_placeholder_icons ALL DEPENDS ${_icons})
endif()

configure_file(${PROJECT_SOURCE_DIR}/scripts/udev/70-corvid-deck.rules.in ${CMAKE_BINARY_DIR}/install/70-corvid-deck.rules
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/70-corvid-deck.rules DESTINATION ${KV_UDEV_RULES_DIR})

# The Debian package: dependencies from the shared libraries the executable links
# (dpkg-shlibdeps), udev told about the rule on install and removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvid-deck-panel)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora Support <support@velmora.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel for the Velmora Corvid Deck USB DJ audio interface")
# CPack puts the summary in front as the synopsis line; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Shows whether the Corvid Deck is connected, its firmware version and serial
number, and switches its inputs between phono and line and Direct Thru on or off.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.velmora.com/products/corvid-deck)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at its first use rather than linked, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxerces-c3.2")
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
foreach(_script postinst postrm)
  configure_file(${_desktop_dir}/deb-udev-reload ${CMAKE_BINARY_DIR}/install/deb/${_script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/install/deb/postinst ${CMAKE_BINARY_DIR}/install/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
