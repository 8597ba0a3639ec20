# Writes OUTPUT, a C++ source holding the bytes of INPUT as kFrmImportIcon.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from res/frmImport.ico; do not edit.\n#include \"wizard/frmImportIcon.h\"\nnamespace qelimport {\nconst std::uint8_t kFrmImportIcon[] = {${bytes}};\nconst std::size_t kFrmImportIconSize = ${size};\n}\n")
