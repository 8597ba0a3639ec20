# Cross build for 32-bit Windows with Debian's mingw-w64 (posix thread model): the
# build a 32-bit host loads. Same sources and options as the 64-bit one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QEL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
