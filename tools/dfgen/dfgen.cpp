// dfgen: renders the distance-field font and icon atlases with their
// descriptions into the program folder's ui/ folder.
//
//   dfgen <font.ttf> <program folder>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "tools/dfgen/dfgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: dfgen <font.ttf> <program folder>\n");
    return 2;
  }
  const std::string folder = argv[2];
  if (mkdir((folder + "/ui").c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "dfgen: can't create %s/ui\n", folder.c_str());
    return 1;
  }
  return make_font_atlas(argv[1], folder) && make_icon_atlas(folder) ? 0 : 1;
}
