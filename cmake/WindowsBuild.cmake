# Included by the top-level list for the windows preset. The portable layers are the
# same folders as on Linux; what differs lives in platform/win32 and app/qelhost.

# No GoogleTest is packaged for mingw-w64: build Debian's sources with the cross compiler.
set(QEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# GCC 12 warns about std::string's own copies at -O2 (a known false -Wrestrict).
add_compile_options(-Wno-restrict)
# Nothing here reads the floating-point exception flags or traps on them, so a rounding
# to a whole number may be the processor's own instruction (frndint in the 32-bit
# build) instead of a call to the runtime's nearbyint, which saves and restores the
# FPU environment every time: the cell store rounds every number a sheet holds.
add_compile_options(-fno-trapping-math)
# Copies and fills of unknown length (a text's bytes into a string, most a few bytes
# long) are made inline when short (a loop of word moves below 256 bytes), and only long
# ones call the runtime's memcpy/memset: under Wine those are several calls deep for
# every copy, however small.
add_compile_options(-minline-stringops-dynamically
                    -mmemcpy-strategy=unrolled_loop:256:noalign,libcall:-1:noalign
                    -mmemset-strategy=unrolled_loop:256:noalign,libcall:-1:noalign)
# The 32-bit build computes in SSE2, as the 64-bit one does, not on the x87 stack: a
# double truncated to an integer (every number a record packs, every cell the store
# scales) is then one instruction instead of two changes of the FPU's rounding mode
# around it, and every double is rounded as a double, as in the other builds. Every
# processor Windows 8 and later runs on has SSE2; GCC realigns the stack where it needs
# to, as the 32-bit Windows calling convention keeps it to 4 bytes only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

find_program(QEL_WIDL widl REQUIRED)
set(QEL_MINGW_INCLUDE /usr/${QEL_MINGW_PREFIX}/include)
# The type libraries are made for the build's own Windows: a 32-bit one (SYS_WIN32)
# registers under win32 and binds in a 32-bit process, a 64-bit one (SYS_WIN64) under
# win64. stdole2.tlb, which they import, comes from Wine of the same bitness.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QEL_WIDL_TARGET -m32)
  set(QEL_SYSKIND 1)
  set(QEL_WINE_TLB_DIR /usr/lib/i386-linux-gnu/wine/i386-windows CACHE PATH "Directory holding stdole2.tlb")
else()
  set(QEL_WIDL_TARGET -m64)
  set(QEL_SYSKIND 3)
  set(QEL_WINE_TLB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "Directory holding stdole2.tlb")
endif()
if(NOT EXISTS ${QEL_WINE_TLB_DIR}/stdole2.tlb)
  message(FATAL_ERROR "No stdole2.tlb in ${QEL_WINE_TLB_DIR}: is Wine of this bitness installed?")
endif()

# qel_idl(NAME IDL [IMPORTS tlb-target...]): runs widl over an interface definition and
# gives ${NAME}.tlb (for the resource script), ${NAME}.h and ${NAME}_i.c (the
# identifiers) in the current binary directory. An imported library's .tlb is found in
# the binary directories of the IMPORTS. A library whose SYSKIND is not the build's
# fails the build.
function(qel_idl name idl)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "IMPORTS;INCLUDES")
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(flags ${QEL_WIDL_TARGET} -I${QEL_MINGW_INCLUDE} -L${QEL_WINE_TLB_DIR} -I${out} -L${out})
  foreach(dir IN LISTS ARG_INCLUDES)
    list(APPEND flags -I${dir} -L${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${out}/${name}.tlb ${out}/${name}.h ${out}/${name}_i.c
    COMMAND ${QEL_WIDL} ${flags} -t -o ${out}/${name}.tlb ${idl}
    COMMAND ${CMAKE_COMMAND} -DTLB=${out}/${name}.tlb -DSYSKIND=${QEL_SYSKIND}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckSyskind.cmake
    COMMAND ${QEL_WIDL} ${flags} -h -o ${out}/${name}.h ${idl}
    COMMAND ${QEL_WIDL} ${flags} -u -o ${out}/${name}_i.c ${idl}
    DEPENDS ${idl} ${ARG_IMPORTS} ${PROJECT_SOURCE_DIR}/cmake/CheckSyskind.cmake
    COMMENT "Type library ${name}")
  add_custom_target(${name}_idl DEPENDS ${out}/${name}.tlb ${out}/${name}.h ${out}/${name}_i.c)
endfunction()

# zlib is Debian's build for mingw-w64; expat and libzip are cross-built from Debian's
# source packages once per build tree (scripts/mingw-deps.sh) and kept in it.
set(QEL_MINGW_DEPS ${CMAKE_BINARY_DIR}/deps)
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/mingw-deps.sh ${CMAKE_TOOLCHAIN_FILE} ${QEL_MINGW_DEPS}
  RESULT_VARIABLE deps_failed)
if(deps_failed)
  message(FATAL_ERROR "expat and libzip for ${QEL_MINGW_PREFIX} could not be built (scripts/mingw-deps.sh)")
endif()
find_library(QEL_MINGW_ZLIB NAMES libz.a REQUIRED)
add_library(QEL::zlib STATIC IMPORTED)
set_target_properties(QEL::zlib PROPERTIES IMPORTED_LOCATION ${QEL_MINGW_ZLIB})
add_library(QEL::expat STATIC IMPORTED)
set_target_properties(QEL::expat PROPERTIES IMPORTED_LOCATION ${QEL_MINGW_DEPS}/lib/libexpat.a
  INTERFACE_INCLUDE_DIRECTORIES ${QEL_MINGW_DEPS}/include INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
add_library(QEL::libzip STATIC IMPORTED)
set_target_properties(QEL::libzip PROPERTIES IMPORTED_LOCATION ${QEL_MINGW_DEPS}/lib/libzip.a
  INTERFACE_INCLUDE_DIRECTORIES ${QEL_MINGW_DEPS}/include INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
  INTERFACE_LINK_LIBRARIES "QEL::zlib;bcrypt;advapi32")

add_subdirectory(platform/com)
add_subdirectory(platform/nvx)
add_subdirectory(platform/forms)
add_subdirectory(src/common)
add_subdirectory(src/bindings)
add_subdirectory(src/importers)
add_subdirectory(src/wizard)
add_subdirectory(src/controller)
add_subdirectory(src/batch)
add_subdirectory(platform/win32)
add_subdirectory(app/screenshots/samples)
add_subdirectory(app/qelhost)
add_subdirectory(tests/win32)
add_subdirectory(tests/winforms)
add_subdirectory(bench/win32)
