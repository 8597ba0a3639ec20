# cmake -DTLB=file.tlb -DSYSKIND=n -P CheckSyskind.cmake: fails unless the type library
# (MSFT format) was made for SYSKIND (1 SYS_WIN32, 3 SYS_WIN64). The header is the magic
# "MSFT", then four 32-bit words (version, guid offset, lcid, lcid2) and the flags word
# whose low four bits are the SYSKIND.
file(READ ${TLB} head LIMIT 24 HEX)
string(SUBSTRING "${head}" 0 8 magic)
if(NOT magic STREQUAL "4d534654")
  message(FATAL_ERROR "${TLB}: not an MSFT type library")
endif()
string(SUBSTRING "${head}" 40 2 flags)
math(EXPR kind "0x${flags} & 15")
if(NOT kind EQUAL SYSKIND)
  message(FATAL_ERROR "${TLB}: SYSKIND ${kind}, the build wants ${SYSKIND}")
endif()
