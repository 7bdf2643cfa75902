// Native CPU detection for -march=native, -mcpu=native and -mtune=native.
#pragma once

const char *local_cpu_detect(int argc, const char **argv);
