// A program with two planted faults, for the sanitizer tree's own test: `sanitizer_probe
// heap-buffer-overflow` reads one byte past a heap block, `sanitizer_probe heap-use-after-free` reads
// a block after freeing it. The sizes and indices come from the command line, so that no optimiser can
// prove the access out of bounds and drop it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The compiler sees these faults too; they are the point of the program.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuse-after-free"

namespace {

int overflow(std::size_t size) {
    char* block = static_cast<char*>(std::malloc(size));
    std::memset(block, 1, size);
    volatile char past = block[size];
    std::free(block);
    return past;
}

int useAfterFree(std::size_t size) {
    char* block = static_cast<char*>(std::malloc(size));
    std::memset(block, 1, size);
    std::free(block);
    volatile char stale = block[size / 2];
    return stale;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t size = 16 + static_cast<std::size_t>(argc);
    if (argc == 2 && std::strcmp(argv[1], "heap-buffer-overflow") == 0)
        return overflow(size);
    if (argc == 2 && std::strcmp(argv[1], "heap-use-after-free") == 0)
        return useAfterFree(size);
    std::fprintf(stderr, "usage: sanitizer_probe heap-buffer-overflow|heap-use-after-free\n");
    return 2;
}
