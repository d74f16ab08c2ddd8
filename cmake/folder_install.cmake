# cmake --install: the program's folder under <prefix>/lib/lotdraw, a menu entry that starts the
# program in that folder, and its icon.
include(GNUInstallDirs)
set(LOTDRAW_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/lotdraw)
install(TARGETS lotdraw RUNTIME DESTINATION ${LOTDRAW_INSTALL_DIR})
file(GLOB shipped_templates ${PROJECT_SOURCE_DIR}/data/*.frf)
install(FILES ${shipped_templates} DESTINATION ${LOTDRAW_INSTALL_DIR})
install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LOTDRAW_INSTALL_DIR}\")
    foreach(table sort.dbf name.dbf)
        if(NOT EXISTS \"\${folder}/\${table}\")
            file(INSTALL \"${PROJECT_SOURCE_DIR}/data/\${table}\" DESTINATION \"\${folder}\")
        else()
            message(STATUS \"Kept: \${folder}/\${table}\")
        endif()
    endforeach()
    set(LOTDRAW_EXEC \"\\\"\${CMAKE_INSTALL_PREFIX}/${LOTDRAW_INSTALL_DIR}/lotdraw\\\"\")
    set(LOTDRAW_PATH_ENTRY \"Path=\${CMAKE_INSTALL_PREFIX}/${LOTDRAW_INSTALL_DIR}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/data/lotdraw.desktop.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/lotdraw.desktop\"
                   @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/lotdraw.desktop\")
")
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/lotdraw.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
