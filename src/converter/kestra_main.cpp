#include <cstdio>

int main() {
  std::fputs("kestra: not built yet in this version.\n", stderr);
  return 2;
}
