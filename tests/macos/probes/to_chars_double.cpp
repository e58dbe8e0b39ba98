// Compiled by the Mac compile check, which must refuse the one call below:
// Apple's C++ library has std::to_chars of a double only from macOS 13.3 on,
// after the deployment target. Its integer form is older and passes.
#include <charconv>

char* print(char* first, char* last, double value, int whole) {
    first = std::to_chars(first, last, whole).ptr;
    return std::to_chars(first, last, value).ptr;
}
