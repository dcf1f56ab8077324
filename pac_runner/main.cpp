// Runs one PAC script for the module, in a process that the module can kill at any moment and whose use of the machine
// the kernel caps.
#include "proxy/system/pac_process.h"

int main(int argc, char** argv) {
    return wirehub::proxy::ServePacCall(argc, argv);
}
