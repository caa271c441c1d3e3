// palette_png_bench_before: the benchmark's measured work with the palette PNG data compressed
// as before (zlib_best_level.cpp); started by palette_png_bench, never on its own.
#include <cstdio>

#include "bench/palette_png/palette_work.h"

int main(int argc, char** argv) {
    const int rc = bench::RunPaletteWork(argc, argv);
    if (rc >= 0) return rc;
    std::fprintf(stderr, "started by palette_png_bench only\n");
    return 2;
}
