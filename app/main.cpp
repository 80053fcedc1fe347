// SPDX-License-Identifier: MIT
#include "app/CVX81KX_UPGRADEApp.h"

// Hands the command line to Run, whose result becomes the exit code.
int main(int argc, char** argv) { return nrflash::CVX81KX_UPGRADEApp().Run(argc, argv); }
