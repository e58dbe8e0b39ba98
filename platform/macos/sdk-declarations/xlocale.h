#pragma once

#include <macos_availability.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

// The C library's calls that take a locale (null: the C locale), declared
// here on a Mac. This host's C library declares newlocale, strtod_l and the
// character classes in the standard headers; the formatted input and output
// below it has not.
int snprintf_l(char* buffer, size_t size, locale_t locale, const char* format, ...) MACOS_INTRODUCED(10.4);
int asprintf_l(char** result, locale_t locale, const char* format, ...) MACOS_INTRODUCED(10.4);
int sscanf_l(const char* text, locale_t locale, const char* format, ...) MACOS_INTRODUCED(10.4);
