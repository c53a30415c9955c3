# The Debian package: install rules for the executable, its menu entry, icons, metadata and
# documents, and CPack's DEB settings. Included by host/CMakeLists.txt once the `quorvane`
# target exists. `make package` builds `quorvane_package_files` first, then runs cpack.
include(GNUInstallDirs)

set(QUORVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUORVANE_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/package-files)
set(QUORVANE_APPLICATION_ID fr.quorvane.laboratoire)
set(QUORVANE_ICON_SVG ${CMAKE_CURRENT_SOURCE_DIR}/../ui/public/icon.svg)
set(QUORVANE_MAINTAINER "Équipe Quorvane <equipe@quorvane.fr>")
# No licence has been granted yet; this names that state for AppStream and the copyright file.
set(QUORVANE_LICENSE "LicenseRef-proprietary")
set(QUORVANE_RELEASE_NOTES
    "Première version : entraînement en direct, expériences guidées et cours.")

# The changelog wants the release date in the mail format, with its day of the week.
execute_process(COMMAND date -u -R -d ${QUORVANE_RELEASE_DATE}
                OUTPUT_VARIABLE QUORVANE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

configure_file(${QUORVANE_PACKAGING_DIR}/${QUORVANE_APPLICATION_ID}.metainfo.xml.in
               ${QUORVANE_PACKAGE_FILES}/${QUORVANE_APPLICATION_ID}.metainfo.xml @ONLY)
configure_file(${QUORVANE_PACKAGING_DIR}/copyright.in ${QUORVANE_PACKAGE_FILES}/copyright @ONLY)
configure_file(${QUORVANE_PACKAGING_DIR}/changelog.in ${QUORVANE_PACKAGE_FILES}/changelog @ONLY)
configure_file(${QUORVANE_PACKAGING_DIR}/quorvane.1.in ${QUORVANE_PACKAGE_FILES}/quorvane.1 @ONLY)

# Files made by tools rather than copied: the PNG icons drawn from the interface's SVG and
# the changelog and manual page compressed the way Debian expects (best compression, no
# name or time).
find_program(RSVG_CONVERT rsvg-convert)
find_program(GZIP gzip)
set(QUORVANE_ICON_SIZES 16 24 32 48 64 128 256 512)
set(QUORVANE_MADE_FILES)
foreach(size IN LISTS QUORVANE_ICON_SIZES)
  set(folder ${QUORVANE_PACKAGE_FILES}/icons/${size}x${size}/apps)
  set(png ${folder}/${QUORVANE_APPLICATION_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${QUORVANE_ICON_SVG}
    DEPENDS ${QUORVANE_ICON_SVG} VERBATIM)
  list(APPEND QUORVANE_MADE_FILES ${png})
endforeach()
foreach(document changelog quorvane.1)
  set(compressed ${QUORVANE_PACKAGE_FILES}/${document}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${GZIP} -9 -n -f -k ${QUORVANE_PACKAGE_FILES}/${document}
    DEPENDS ${QUORVANE_PACKAGE_FILES}/${document} VERBATIM)
  list(APPEND QUORVANE_MADE_FILES ${compressed})
endforeach()
add_custom_target(quorvane_package_files DEPENDS ${QUORVANE_MADE_FILES})

# --- What the package installs (under /usr) --------------------------------------------
set(QUORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVANE_PACKAGING_DIR}/${QUORVANE_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORVANE_PACKAGE_FILES}/${QUORVANE_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUORVANE_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUORVANE_APPLICATION_ID}.svg)
install(DIRECTORY ${QUORVANE_PACKAGE_FILES}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${QUORVANE_PACKAGE_FILES}/copyright ${QUORVANE_PACKAGE_FILES}/changelog.gz
        DESTINATION ${QUORVANE_DOC_DIR})
install(FILES ${QUORVANE_PACKAGE_FILES}/quorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- CPack: one Debian package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${QUORVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "laboratoire pour voir un réseau de neurones apprendre")
# CPack puts the summary first and indents the lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvane télécharge les chiffres manuscrits de MNIST, construit un petit
réseau de neurones et le montre s’entraîner en direct : activations,
erreurs, gradients et mises à jour des poids. On y explique les réponses du
réseau, on dessine ses propres chiffres, on garde ses modèles et on suit des
expériences guidées et un cours. L’application est en français.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies come from the libraries the executable links, not from a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
