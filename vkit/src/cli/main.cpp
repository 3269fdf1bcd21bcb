#include "cli/cli.hpp"

int main(int argc, char** argv) {
  return vkit::cli_main(argc, argv);
}
