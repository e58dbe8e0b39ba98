# Installing (cmake --install): the agent, the tool, their manual pages, the
# protocol guide and its examples. `cpack -G DEB` packs the same into a
# Debian package whose dependencies dpkg-shlibdeps reads off the libraries
# the two executables link.
include(GNUInstallDirs)
install(TARGETS kestrim-agent kestrim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md docs/protocol.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/examples/client_example.cpp docs/examples/python_example.py
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
add_subdirectory(docs/man)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrim)
set(CPACK_PACKAGE_VENDOR kestrim)
set(CPACK_PACKAGE_CONTACT "The kestrim developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote-control agent for the desktop, and a tool to drive it")
set(CPACK_PACKAGE_DESCRIPTION
    "kestrim-agent is started by a parent application and driven over its standard input and output: \
it moves and clicks the pointer, presses key chords, types Unicode text, bridges the clipboard and \
streams the main display as JPEG frames, on X11 and on wlroots Wayland compositors.

kestrim takes screenshots and recordings, sends input from the command line, serves the desktop to a \
browser tab and is an MCP server for AI agents.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
