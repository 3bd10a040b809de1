# Cross build for 64-bit Windows with Debian's MinGW-w64 GCC. The -posix compilers are the ones
# whose libstdc++ has std::thread and std::mutex; -static makes each .exe stand alone, needing no
# MinGW DLLs at run time (it imports KERNEL32 and msvcrt only).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABSNAP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TABSNAP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABSNAP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TABSNAP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TABSNAP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the cross-built test programs through wine when it is there, with the address
# randomisation off as scripts/test-windows.sh runs it: without wine's preloader, a start now and
# then finds the loader's heap on the addresses a Windows process must have, and ends at once.
find_program(TABSNAP_WINE wine)
find_program(TABSNAP_SETARCH setarch)
if(TABSNAP_WINE AND TABSNAP_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABSNAP_SETARCH} -R ${TABSNAP_WINE})
elseif(TABSNAP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABSNAP_WINE})
endif()
