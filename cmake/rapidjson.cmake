# RapidJSON, the JSON parser of --json: header-only, from Debian's package rapidjson-dev, so that
# the one set of headers builds into the Linux and the cross-compiled Windows programs and the
# .deb depends on nothing more. The headers are looked for on the build machine (a cross build's
# search root holds only the target's libraries) and handed to the compiler through a folder
# that holds them alone: the target's compiler must not see the build machine's other headers.
#   tabsnap_use_rapidjson(TARGET)   the target's sources include <rapidjson/reader.h>
find_path(TABSNAP_RAPIDJSON_DIR rapidjson/reader.h PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT TABSNAP_RAPIDJSON_DIR)
  message(FATAL_ERROR "RapidJSON's headers (rapidjson/reader.h) are missing: install Debian's package "
                      "rapidjson-dev (scripts/install-test-deps.sh installs it), or name their folder "
                      "with -DTABSNAP_RAPIDJSON_DIR=...")
endif()
set(tabsnap_rapidjson_include ${CMAKE_BINARY_DIR}/rapidjson-include)
file(MAKE_DIRECTORY ${tabsnap_rapidjson_include})
file(CREATE_LINK ${TABSNAP_RAPIDJSON_DIR}/rapidjson ${tabsnap_rapidjson_include}/rapidjson SYMBOLIC)

function(tabsnap_use_rapidjson target)
  target_include_directories(${target} SYSTEM PRIVATE ${tabsnap_rapidjson_include})
endfunction()
