#pragma once
// A script VM that remembers the files run in it and re-runs them, in the
// same root table, when they change on disk.
#include <stdint.h>

#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "scripting/sqbind.h"

struct ScriptFile {
  TempString<260> path;  // full path (make_full_path of the included name)
  int64_t fileTime;      // get_file_time when last run; 0 when the file did not exist
};

class SqReloadableVM {
 public:
  HSQUIRRELVM vm;
  DynArray<ScriptFile> files;  // in the order of first inclusion

  constexpr explicit SqReloadableVM(HSQUIRRELVM v = nullptr) : vm(v) {}
  virtual ~SqReloadableVM();

  // Opens a fresh VM (closing the old one; the file list stays) and registers
  // include and the standard math and string libraries.
  virtual bool init(int stackSize);
  virtual void close();
  // Runs the file unless it is already listed (names compared ignoring case).
  // False when it cannot be read, does not compile or fails while running.
  virtual bool include(const char* file);
  // Whether any listed file's time differs from the one stored for it.
  virtual bool isModified();
  virtual bool reload(bool force);
  virtual bool registerApi();
  // Re-runs the changed files (all of them when forced) in list order.
  virtual bool reloadFiles(bool force);
};

// The world-generation, sky and effect-script VMs, closed until their owners init them.
extern SqReloadableVM world_script_vm;
extern SqReloadableVM sky_script_vm;
extern SqReloadableVM fx_script_vm;
