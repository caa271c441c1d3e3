# What `cmake --install` puts into the prefix (by default ~/.local), laid out the way the
# installed program looks for its parts relative to its own folder:
#   bin/Pressa, bin/pressa-open          the program and the file managers' launcher
#   lib/pressa/libcrashwarden.so         the crash catcher
#   lib/pressa/libpromobox.so            the advertising library the bottom bar loads
#   lib/pressa/libpressa-webengine.so    the web engine, loaded with the first web page
#   lib/pressa/libpressa-pages.so        the module pages and their engines, loaded after start
#   libexec/pressa/pressa-gs-helper      the Ghostscript helper
#   share/pressa/resources/              layouts, skins, images, translations
#   share/pressa/silk/                   the SILK helper script and its codec package
#   share/applications/*.desktop         the program's entry and one hidden entry per category
#   share/icons/hicolor/*/apps/pressa.*  the logo, scalable and in the theme's sizes

install(TARGETS Pressa pressa_open RUNTIME DESTINATION bin)
install(TARGETS pressa_crashcatch pressa_promo pressa_webview_gtk pressa_pages LIBRARY DESTINATION lib/pressa)
install(TARGETS pressa_gs_helper RUNTIME DESTINATION libexec/pressa)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/pressa/resources
  PATTERN demo EXCLUDE
  PATTERN README.md EXCLUDE)

# The codec package comes from scripts/install-deps (scripts/deps/audio.sh) into .deps/silk.
install(FILES ${PROJECT_SOURCE_DIR}/modules/audio/silk/silk_helper.mjs DESTINATION share/pressa/silk)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/.deps/silk/node_modules DESTINATION share/pressa/silk OPTIONAL)
install(CODE "
  if(NOT EXISTS \"${PROJECT_SOURCE_DIR}/.deps/silk/node_modules/silk-wasm\")
    message(WARNING \"The SILK codec package is missing (run scripts/install-deps): SILK audio files will not open\")
  endif()")

install(FILES ${PROJECT_SOURCE_DIR}/resources/image/app_logo.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME pressa.svg)
foreach(size IN LISTS PRESSA_ICON_SIZES)
  install(FILES ${PRESSA_ICON_DIR}/${size}x${size}/apps/pressa.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The desktop entries name the installed programs by their full paths, so they are written
# when the prefix is final: at install time, from the MIME database of this machine. The
# desktop's caches are refreshed when installing for real (not into a staging DESTDIR).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(apps \"\$ENV{DESTDIR}\${prefix}/share/applications\")
  file(MAKE_DIRECTORY \"\${apps}\")
  execute_process(COMMAND \"$<TARGET_FILE:pressa_desktop_entries>\" --bindir \"\${prefix}/bin\" --out \"\${apps}\"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"the desktop entries could not be written to \${apps}\")
  endif()
  file(GLOB entries \"\${apps}/pressa.desktop\" \"\${apps}/pressa-compress-*.desktop\")
  foreach(entry IN LISTS entries)
    message(STATUS \"Installing: \${entry}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
  endforeach()
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(update_desktop update-desktop-database)
    if(update_desktop)
      execute_process(COMMAND \${update_desktop} -q \"\${apps}\")
    endif()
    # A theme folder with a cache of its own is only searched through it.
    set(hicolor \"\${prefix}/share/icons/hicolor\")
    find_program(update_icons gtk-update-icon-cache)
    if(update_icons AND EXISTS \"\${hicolor}/icon-theme.cache\")
      execute_process(COMMAND \${update_icons} -q -t -f \"\${hicolor}\")
    endif()
  endif()")
