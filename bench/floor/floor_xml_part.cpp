// The floor of reading one part of a zip package (content.xml of an .ods, a worksheet of
// an .xlsx): the part inflated as the readers inflate it, and one bare expat pass over it
// with handlers that do nothing, namespaces resolved or not. Prints the bytes and elements.
//
// usage: floor_xml_part FILE PART [--namespaces]
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "excel/book/FileBytes.h"
#include "excel/zipxml/ZipArchive.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE PART [--namespaces]\n", argv[0]);
        return 64;
    }
    const bool namespaces = argc > 3 && std::strcmp(argv[3], "--namespaces") == 0;
    book::FileBytes file(argv[1]);
    zipxml::ZipArchive archive(file.bytes());
    zipxml::PartReader reader(archive, argv[2]);
    XML_Parser p = namespaces ? XML_ParserCreateNS(nullptr, '|') : XML_ParserCreate(nullptr);
    long elements = 0;
    XML_SetUserData(p, &elements);
    XML_SetElementHandler(
        p, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(d); }, [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
    std::vector<char> buf(std::size_t{1} << 20);
    std::size_t total = 0;
    for (;;) {
        const std::size_t n = reader.read(buf.data(), buf.size());
        total += n;
        if (XML_Parse(p, buf.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            std::fprintf(stderr, "xml: %s\n", XML_ErrorString(XML_GetErrorCode(p)));
            return 1;
        }
        if (n == 0) break;
    }
    XML_ParserFree(p);
    std::printf("%zu bytes, %ld elements\n", total, elements);
    return 0;
}
