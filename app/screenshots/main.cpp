// wizard-screenshots DIR: pictures of the import wizard's seven steps.
#include <cstdio>

#include "screenshots/WizardScreenshots.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wizard-screenshots DIR\n");
        return 2;
    }
    return renderWizardScreenshots(argv[1]);
}
