// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HalvernDriveUtilityApp.h"

#include <iostream>
#include <string>
#include <vector>

// Passes the arguments after the program name to the application, whose InitInstance result
// becomes the exit status.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CHalvernDriveUtilityApp application;
    return application.InitInstance(args, std::cout, std::cerr);
}
