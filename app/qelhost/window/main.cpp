// wizard-pictures DIR: the import wizard's seven steps in its Win32 window, as PNG files.
#include <windows.h>

#include <cstdio>

#include "qelhost/WizardPictures.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wizard-pictures DIR\n");
        return 2;
    }
    return renderWizardPictures(argv[1]);
}
