# What `cmake --install` puts beside the programs, and the packages made of it: a .deb and a
# .tar.gz (a .zip on Windows). Beside the programs go their manual pages and, in the
# documentation folder, the copyright (with the licence) and the changelog, as Debian asks of a
# package: the pages and the changelog gzipped, without a name or a time stamp in the gzip
# header, so that the same text always gives the same bytes.
set(TABSNAP_MAINTAINER "The tabsnap developers <tabsnap@example.org>")

set(programs tabsnap tabsnap-classic)
set(manual_pages ${PROJECT_SOURCE_DIR}/man/tabsnap.1 ${PROJECT_SOURCE_DIR}/man/tabsnap-classic.1)

if(WIN32)
  install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  find_program(TABSNAP_GZIP gzip REQUIRED)
  set(compressed)
  foreach(source IN LISTS manual_pages ITEMS ${PROJECT_SOURCE_DIR}/packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(output ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${TABSNAP_GZIP} -9n -c ${source} > ${output}
                       DEPENDS ${source}
                       COMMENT "Compressing ${name}"
                       VERBATIM)
    list(APPEND compressed ${output})
  endforeach()
  add_custom_target(tabsnap_compressed_documents ALL DEPENDS ${compressed})
  list(FILTER compressed INCLUDE REGEX "\\.1\\.gz$")
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The copyright file in Debian's machine-readable form; its licence text is that of LICENSE.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license}")
  set(copyright_holders ${CMAKE_MATCH_1})
  string(FIND "${license}" "Permission" start)
  string(SUBSTRING "${license}" ${start} -1 license_text)
  string(STRIP "${license_text}" license_text)
  string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REPLACE "\n" "\n " license_text " ${license_text}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Lintian's overrides, each with its reason; the one there is is about tabsnap-classic. Only
  # the .deb needs them, but they cost the other packages nothing.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tabsnap)

  # A stripped program still carries the compilers' version notes (.comment); they go too.
  foreach(program IN LISTS programs)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
  endforeach()
endif()

set(CPACK_PACKAGE_NAME tabsnap)
set(CPACK_PACKAGE_VENDOR tabsnap)
set(CPACK_PACKAGE_CONTACT "${TABSNAP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tabsnap turns lines of text (standard input, a file, inline script lines\n"
       "or a command's output) into dBase III .DBF tables, storing each line whole\n"
       "or split into typed fields. tabsnap-classic is the earlier tool that makes\n"
       "one table with one character field.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

# The .deb's dependencies are read from the programs themselves by dpkg-shlibdeps, so they name
# exactly the C and C++ runtime libraries that the programs link.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TABSNAP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/node_modules/")

include(CPack)
