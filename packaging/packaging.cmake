# Desktop integration of the installed build (desktop entry, icons, AppStream metainfo) and the
# Debian package made from it with CPack. Included from the top-level CMakeLists.txt.

set(ORVANE_DISPLAY_NAME "Orvane")
set(ORVANE_EXECUTABLE "Orvane")
set(ORVANE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(ORVANE_SCREENSHOT_URL "https://${ORVANE_UPDATE_HOST}/velorande/screenshots"
  CACHE STRING "Folder on the web that holds the screenshots named in the AppStream metainfo")
# The release entry of the metainfo needs a date: -DORVANE_RELEASE_DATE=YYYY-MM-DD, else the day of
# configuring (from SOURCE_DATE_EPOCH when that is set, for a reproducible package).
if(NOT DEFINED ORVANE_RELEASE_DATE)
  string(TIMESTAMP ORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
if(NOT ORVANE_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "ORVANE_RELEASE_DATE must have the form YYYY-MM-DD")
endif()

set(_orvane_pkg_dir ${CMAKE_CURRENT_LIST_DIR})
set(ORVANE_DESKTOP_FILE ${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.desktop)
set(ORVANE_METAINFO_FILE ${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml)
configure_file(${_orvane_pkg_dir}/jp.kestova.Orvane.desktop.in ${ORVANE_DESKTOP_FILE} @ONLY)
configure_file(${_orvane_pkg_dir}/jp.kestova.Orvane.metainfo.xml.in ${ORVANE_METAINFO_FILE} @ONLY)

install(FILES ${ORVANE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORVANE_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS ORVANE_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/orvane-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${ORVANE_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ORVANE_APP_ID}.svg)

if(ORVANE_BUILD_TESTS)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  # desktop-file-validate exits 0 on warnings and hints (a missing main category is only a hint);
  # here they fail the test.
  add_test(NAME packaging_desktop_entry COMMAND ${DESKTOP_FILE_VALIDATE} ${ORVANE_DESKTOP_FILE})
  set_tests_properties(packaging_desktop_entry PROPERTIES
    FAIL_REGULAR_EXPRESSION "error:;warning:;hint:" LABELS packaging)
  add_test(NAME packaging_metainfo COMMAND ${APPSTREAMCLI} validate --no-net --strict --explain ${ORVANE_METAINFO_FILE})
  set_tests_properties(packaging_metainfo PROPERTIES LABELS packaging)
endif()

# Only the installed kind is packaged: a development build keeps its data in the source folder.
if(ORVANE_PACKAGED)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME orvane)
  set(CPACK_PACKAGE_VENDOR "Kestova")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quotes, invoices and delivery notes for small resellers")
  set(CPACK_PACKAGE_DESCRIPTION
    "Orvane turns the price of goods found in online shops into a sale price and issues quotes,\n"
    "invoices and delivery notes as PDF, by mail and by fax. It keeps customers, products,\n"
    "purchases and stock, exports accounting CSV and backs up its data every day.")
  string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  set(CPACK_PACKAGE_CONTACT "Kestova <${ORVANE_SUPPORT_EMAIL}>")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  # Shared libraries come from dpkg-shlibdeps (the shlibs entry of the browser engine's library also
  # brings its helper process, libqt6webenginecore6-bin); what is only read at run time is named here:
  # the fonts of the documents and screens.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-morisawa-bizud-gothic, fonts-noto-cjk")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-color-emoji")
  include(CPack)
endif()
