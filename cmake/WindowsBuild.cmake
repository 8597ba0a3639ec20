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

find_program(QEL_WIDL widl REQUIRED)
find_program(QEL_WINE wine REQUIRED)
set(QEL_MINGW_INCLUDE /usr/${QEL_MINGW_PREFIX}/include)
# Where Wine keeps stdole2.tlb, which the type libraries import.
set(QEL_WINE_TLB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "Directory holding stdole2.tlb")

# qel_idl(NAME IDL [IMPORTS tlb-target...]): runs widl over an interface definition and
# gives ${NAME}.tlb (for the resource script), ${NAME}.h and ${NAME}_i.c (the
# identifiers) in the current binary directory. An imported library's .tlb is found in
# the binary directories of the IMPORTS.
function(qel_idl name idl)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "IMPORTS;INCLUDES")
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(flags -m64 -I${QEL_MINGW_INCLUDE} -L${QEL_WINE_TLB_DIR} -I${out} -L${out})
  foreach(dir IN LISTS ARG_INCLUDES)
    list(APPEND flags -I${dir} -L${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${out}/${name}.tlb ${out}/${name}.h ${out}/${name}_i.c
    COMMAND ${QEL_WIDL} ${flags} -t -o ${out}/${name}.tlb ${idl}
    COMMAND ${QEL_WIDL} ${flags} -h -o ${out}/${name}.h ${idl}
    COMMAND ${QEL_WIDL} ${flags} -u -o ${out}/${name}_i.c ${idl}
    DEPENDS ${idl} ${ARG_IMPORTS}
    COMMENT "Type library ${name}")
  add_custom_target(${name}_idl DEPENDS ${out}/${name}.tlb ${out}/${name}.h ${out}/${name}_i.c)
endfunction()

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
