/*
 * Wraps the dlopen family and keeps the latest failure text, which a later success does not clear.
 */
#include "platform/os/plat.h"

#include <dlfcn.h>
#include <string.h>

namespace plat {

static char last_error[512];

static void keep_error() {
  const char* e = dlerror();
  // The last byte is never written and stays zero, so long messages remain terminated.
  strncpy(last_error, e ? e : "", sizeof(last_error) - 1);
}

void* dl_open(const char* path) {
  void* module = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!module) keep_error();
  return module;
}

void* dl_sym(void* module, const char* name) {
  if (!module || !name) return nullptr;
  // Drops any stale error, so a failure below stores its own.
  dlerror();
  void* sym = dlsym(module, name);
  if (!sym) keep_error();
  return sym;
}

bool dl_close(void* module) {
  if (!module) return false;
  if (dlclose(module) == 0) return true;
  keep_error();
  return false;
}

bool dl_is_loaded(const char* path) {
  // RTLD_NOLOAD finds a library already loaded without loading it.
  void* module = path ? dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
  if (!module) return false;
  dlclose(module);  // drops the reference the query took
  return true;
}

const char* dl_error() { return last_error; }

}  // namespace plat
