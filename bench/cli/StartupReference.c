// SPDX-License-Identifier: GPL-3.0-or-later
/* The smallest command line program: prints its version line and exits. The start-up benchmark
   compares halvern-drive with it where sg_inq is not installed. */
#include <stdio.h>

int main(void) {
    puts("reference 1.0");
    return 0;
}
