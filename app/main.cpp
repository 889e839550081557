#include <cstdio>

// Start-up grows here as the subsystems land; for now the program only
// proves that it builds and runs from its program folder.
int main()
{
    std::puts("closed all systems");
    return 0;
}
