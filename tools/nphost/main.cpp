#include <cstdio>
int main() { puts("nphost: not yet"); return 0; }
