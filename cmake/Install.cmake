# `cmake --install` lays the program out as a desktop application under the freedesktop folders:
#   bin/lumivue                                     the program (the skin is compiled into it)
#   share/lumivue/languages/*.xml                   its language files (found from bin/..)
#   share/applications/lumivue.desktop              the menu entry and the video types it opens
#   share/icons/hicolor/scalable/apps/lumivue.svg   its icon
#   share/lumivue/installed                         the mark of an installed copy
# The program reaches share/lumivue from bin/ by LUMIVUE_DATA_FROM_BIN (the top CMakeLists.txt),
# also when CMAKE_INSTALL_BINDIR or CMAKE_INSTALL_DATADIR are set otherwise.
# The installed folder is not writable for its users, so the program keeps its settings in the
# user's configuration folder and its snapshots in the pictures folder.
install(TARGETS lumivue RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/languages/Language_en.xml ${CMAKE_SOURCE_DIR}/languages/Language_zh_chs.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lumivue/languages)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/lumivue)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/lumivue.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/lumivue.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
