#pragma once
#include <stdlib.h>

#include <string>

// A fresh folder under /tmp for one test, removed with its contents afterwards.
struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/quill_plat_XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { (void)system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const char* name) const { return path + "/" + name; }
};
