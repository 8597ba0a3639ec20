# What the two Windows toolchain files share; QEL_MINGW_PREFIX names the target. The
# runtime is linked statically, so the DLLs and programs need nothing beside what
# Windows itself ships.
set(CMAKE_C_COMPILER ${QEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
if(QEL_MINGW_PREFIX MATCHES "^i686")
  # The .def files name the entry points undecorated; their stdcall names carry @N.
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,--enable-stdcall-fixup")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--enable-stdcall-fixup")
endif()

# The programs run under Wine, by the loader of their own bitness: with 32-bit Wine
# installed, the wine on the PATH is the 32-bit one.
# Each loader is looked up under a name of its own and QEL_WINE is set from it, not
# cached: a build tree configured before the loaders were told apart keeps a cached
# QEL_WINE naming the wrapper, which a plain variable here takes precedence over.
if(QEL_MINGW_PREFIX MATCHES "^i686")
  find_program(QEL_WINE32_LOADER wine PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
  set(QEL_WINE ${QEL_WINE32_LOADER})
else()
  find_program(QEL_WINE64_LOADER wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
  set(QEL_WINE ${QEL_WINE64_LOADER})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEL_WINE})
