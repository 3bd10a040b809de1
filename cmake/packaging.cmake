# Packages of what `cmake --install` installs (the programs and their manual pages): a .deb and a
# .tar.gz. The .deb's dependencies are read from the programs themselves by dpkg-shlibdeps, so
# they name exactly the C and C++ runtime libraries that the programs link.
set(CPACK_PACKAGE_NAME tabsnap)
set(CPACK_PACKAGE_VENDOR tabsnap)
set(CPACK_PACKAGE_CONTACT "tabsnap developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tabsnap turns lines of text (standard input, a file, inline script lines or a\n"
       "command's output) into dBase III .DBF tables, storing each line whole or split\n"
       "into typed fields. tabsnap-classic is the earlier tool that makes one table with\n"
       "one character field.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/node_modules/")

include(CPack)
