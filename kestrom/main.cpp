#include <cstdio>
int main() { std::puts("Kestrom is being built."); return 0; }
