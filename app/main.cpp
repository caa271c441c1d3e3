// Placeholder entry until the main window exists.
#include <cstdio>

int main() {
    std::printf("Pressa %s\n", PRESSA_VERSION);
    return 0;
}
