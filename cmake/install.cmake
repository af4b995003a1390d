# `make install`: the programs, the window and the stand-ins at the compiled-in tool folder, the
# profile folder, the manual page and bash completion, and what puts klarvo in the desktop's
# application list.
include(GNUInstallDirs)
install(TARGETS klarvo klarvo-bridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool klarvo-window klarvo-open klarvo-sips)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${KLARVO_TOOL_DIR})
  endif()
endforeach()

install(DIRECTORY DESTINATION ${KLARVO_DATA_DIR}/icc)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/klarvo/icc/ DESTINATION ${KLARVO_DATA_DIR}/icc OPTIONAL)

set(KLARVO_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/klarvo)
# The entry's words come from the catalogues: Swedish as the entry's own, English for English desktops.
foreach(language SV EN)
  if(language STREQUAL "SV")
    set(catalogue "${KLARVO_SWEDISH_CATALOGUE}")
  else()
    set(catalogue "${KLARVO_ENGLISH_CATALOGUE}")
  endif()
  string(JSON KLARVO_DESKTOP_GENERIC_NAME_${language} GET "${catalogue}" window desktop generic_name)
  string(JSON KLARVO_DESKTOP_COMMENT_${language} GET "${catalogue}" window desktop comment)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/data/klarvo.desktop.in ${CMAKE_BINARY_DIR}/se.klarvo.Klarvo.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/se.klarvo.Klarvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/klarvo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME klarvo.png)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/data/klarvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/man/en/klarvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/en/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/klarvo.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME klarvo)
