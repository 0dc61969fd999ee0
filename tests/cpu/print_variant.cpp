// Prints the processor variant of the plane primitives that the load-time
// selection chose: the program links the library's objects, whose ELF
// initialiser (src/frame/loader.cpp) selects before main runs, exactly as it
// does when a host loads libkorvexlib.so. Nothing here selects again.
// Output: one line, "generic", "avx2", "fma" or "avx512".
#include <cstdio>

#include "frame/prim_table.h"

int main() {
    const char* name = "generic";
    switch (primCurrentVariant()) {
        case PrimVariant::Generic:
            break;
        case PrimVariant::Avx2:
            name = "avx2";
            break;
        case PrimVariant::Fma:
            name = "fma";
            break;
        case PrimVariant::Avx512:
            name = "avx512";
            break;
    }
    std::printf("%s\n", name);
    return 0;
}
