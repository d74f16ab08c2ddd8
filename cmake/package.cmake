# The Debian package (`cpack -G DEB`, run by scripts/make_package.sh), installed under /usr:
#   lib/lotdraw/lotdraw       the executable
#   share/lotdraw/            the empty tables and the report templates, as shipped
#   bin/lotdraw               the launcher: the user's folder, then the program in it
#   share/applications, share/icons/hicolor, share/metainfo, share/man, share/doc/lotdraw
# The launcher finds the first two from its own place (packaging/launcher.sh), so these
# folders and its own must move together.
set(LOTDRAW_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(LOTDRAW_PACKAGE_OUT ${CMAKE_BINARY_DIR}/packaging)
set(LOTDRAW_METAINFO io.github.lotdraw.lotdraw.metainfo.xml)

# The changelog and the AppStream releases shipped must speak of the version the package
# carries: their newest entries name it.
file(STRINGS ${LOTDRAW_PACKAGING}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^lotdraw \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog begins with \"${newest}\"; its first entry must "
                        "be for lotdraw (${PROJECT_VERSION})")
endif()
file(STRINGS ${LOTDRAW_PACKAGING}/${LOTDRAW_METAINFO} newest REGEX "<release " LIMIT_COUNT 1)
if(NOT newest MATCHES "version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "the first release of packaging/${LOTDRAW_METAINFO} is \"${newest}\"; "
                        "it must be version ${PROJECT_VERSION}")
endif()

# A system executable finds Qt where the system keeps it, not beside itself.
set_target_properties(lotdraw PROPERTIES INSTALL_RPATH "")
install(TARGETS lotdraw RUNTIME DESTINATION lib/lotdraw)
# Stripped as Debian strips its programs: no symbols, and no compiler notes.
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/lotdraw/lotdraw\"
                              COMMAND_ERROR_IS_FATAL ANY)")
file(GLOB shipped_templates ${PROJECT_SOURCE_DIR}/data/*.frf)
install(FILES ${PROJECT_SOURCE_DIR}/data/sort.dbf ${PROJECT_SOURCE_DIR}/data/name.dbf
              ${shipped_templates}
        DESTINATION share/lotdraw)
install(PROGRAMS ${LOTDRAW_PACKAGING}/launcher.sh DESTINATION bin RENAME lotdraw)

set(LOTDRAW_EXEC lotdraw)
set(LOTDRAW_PATH_ENTRY "") # the launcher chooses the folder
configure_file(${PROJECT_SOURCE_DIR}/data/lotdraw.desktop.in ${LOTDRAW_PACKAGE_OUT}/lotdraw.desktop
               @ONLY)
install(FILES ${LOTDRAW_PACKAGE_OUT}/lotdraw.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/lotdraw.svg
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${LOTDRAW_PACKAGING}/${LOTDRAW_METAINFO} DESTINATION share/metainfo)

# Debian wants the changelog and the manual page compressed, and the same bytes from every
# build (gzip -n: no name, no time).
# The manual page names the templates of the sheet sizes.
file(READ ${PROJECT_SOURCE_DIR}/src/store/sheet_sizes.json sizes)
string(JSON count LENGTH "${sizes}" sheets)
math(EXPR last "${count} - 1")
set(templates)
foreach(row RANGE ${last})
    string(JSON template GET "${sizes}" sheets ${row} template)
    list(APPEND templates ${template})
endforeach()
list(JOIN templates " \", \" " LOTDRAW_TEMPLATE_NAMES)
configure_file(${LOTDRAW_PACKAGING}/lotdraw.1.in ${LOTDRAW_PACKAGE_OUT}/lotdraw.1 @ONLY)
set(compressed)
foreach(from ${LOTDRAW_PACKAGING}/changelog ${LOTDRAW_PACKAGE_OUT}/lotdraw.1)
    get_filename_component(name ${from} NAME)
    set(to ${LOTDRAW_PACKAGE_OUT}/${name}.gz)
    add_custom_command(OUTPUT ${to} COMMAND gzip -9n -c ${from} > ${to} DEPENDS ${from})
    list(APPEND compressed ${to})
endforeach()
add_custom_target(lotdraw_package_docs ALL DEPENDS ${compressed})
install(FILES ${LOTDRAW_PACKAGE_OUT}/changelog.gz ${LOTDRAW_PACKAGING}/copyright
        DESTINATION share/doc/lotdraw)
install(FILES ${LOTDRAW_PACKAGE_OUT}/lotdraw.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lotdraw)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # lotdraw_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# As in packaging/changelog and packaging/copyright.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "lotdraw maintainers <maintainers@users.noreply.c-seed-fded5a58.example>")
file(READ ${LOTDRAW_PACKAGING}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# The libraries come from the binary itself. The program also loads Qt's plugins: the X11
# platform and the image formats come with libqt6gui6, the SVG format with libqt6svg6, both of
# which the binary links, so dpkg-shlibdeps names them. What it reads without linking is named
# here: the fonts of its windows and templates, and Qt's own texts in Russian.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
