/*
 * Declares a shared-library call that runs next(x + 1) and adds one.
 */
#pragma once
extern "C" int frames_lib_bounce(int (*next)(int), int x);
