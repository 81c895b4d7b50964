#include "engine/Engine.h"

int main() {
  zelkor::CommandLoop();
  return 0;
}
