#include "scripting/sqVMReload.h"

#include <strings.h>

#include <string>

#include <sqstdmath.h>
#include <sqstdstring.h>

#include "foundation/platform.h"

constinit SqReloadableVM world_script_vm;
constinit SqReloadableVM sky_script_vm;
constinit SqReloadableVM fx_script_vm;

static const char REGISTRY_SLOT[] = "SqReloadableVM";

// The script function include(path): the path is taken from the program
// folder; the script gets null whether the file ran or not (its errors have
// been printed by the handlers).
static void include_callback(const char* path, HSQUIRRELVM vm) {
  SqReloadableVM* rvm = sqbind::getReg<SqReloadableVM*>(vm, REGISTRY_SLOT);
  ASSERT_AT(93, rvm);
  rvm->include(path);
}

SqReloadableVM::~SqReloadableVM() { SqReloadableVM::close(); }

bool SqReloadableVM::init(int stackSize) {
  close();
  vm = sqbind::open_vm(stackSize);
  if (!vm) return false;
  sq_pushregistrytable(vm);
  sq_pushstring(vm, REGISTRY_SLOT, -1);
  sq_pushuserpointer(vm, this);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  return registerApi();
}

void SqReloadableVM::close() {
  if (!vm || sqbind::process_exiting()) return;  // the handle keeps the VM reachable at exit
  sqbind::close_vm(vm);
  vm = nullptr;
}

bool SqReloadableVM::include(const char* file) {
  if (!vm) return false;
  TempString<260> path = make_full_path(file);
  if (!path[0]) return false;  // no usable path (make_full_path has logged why)
  for (const ScriptFile& f : files)
    if (strcasecmp(f.path, path) == 0) return true;
  // Listed before it runs, so a file that fails stays listed and is retried
  // when it changes.
  files.push(ScriptFile{path, get_file_time(path)});
  return sqbind::run_file(vm, path);
}

bool SqReloadableVM::isModified() {
  for (const ScriptFile& f : files)
    if (get_file_time(f.path) != f.fileTime) return true;
  return false;
}

bool SqReloadableVM::reload(bool force) { return reloadFiles(force); }

bool SqReloadableVM::registerApi() {
  sqbind::bind_function(vm, &include_callback, "include");
  sq_pushroottable(vm);
  sqstd_register_mathlib(vm);
  sqstd_register_stringlib(vm);
  sq_poptop(vm);
  return true;
}

// Runs a listed file again; a host error becomes the VM's last error.
static bool rerun_file(HSQUIRRELVM vm, const ScriptFile& file) {
  TempString<260> path = file.path;  // the list may grow while the file runs
  try {
    return sqbind::run_file(vm, path);
  } catch (const sqbind::SquirrelError& e) {
    std::string text = e.desc;  // desc may point at the error it replaces
    sq_throwerror(vm, text.c_str());
    return false;
  }
}

static sqbind::SqObject last_error(HSQUIRRELVM vm) {
  sq_getlasterror(vm);
  sqbind::SqObject error(vm, -1);
  sq_poptop(vm);
  return error;
}

// Every listed file's time is stored before anything runs: a broken file is
// then run once per edit (not on every pass until it is fixed), and a failure
// does not keep the files after it from running. Files first included during
// the pass run inside their include. An including file runs before the files
// it includes, so a file that failed runs once more after the files behind it
// have run: saving a file together with a library it newly needs then takes no
// further save. On failure the VM's last error is that of the first file that
// still fails.
bool SqReloadableVM::reloadFiles(bool force) {
  const int n = files.count;
  DynArray<int> due;
  for (int i = 0; i < n; i++) {
    int64_t t = get_file_time(files[i].path);
    if (force || t != files[i].fileTime) due.push(i);
    files[i].fileTime = t;
  }
  DynArray<int> failed;
  for (int i : due)
    if (!rerun_file(vm, files[i])) failed.push(i);
  if (!failed.count) return true;
  // Nothing ran after the last file, so it would fail again the same way.
  sqbind::SqObject lastFileError;
  if (failed.back() == due.back()) lastFileError = last_error(vm);
  bool ok = true;
  sqbind::SqObject firstError;
  for (int i : failed) {
    const bool fails = i == due.back() || !rerun_file(vm, files[i]);
    if (fails && ok) firstError = i == due.back() ? lastFileError : last_error(vm);
    ok = ok && !fails;
  }
  if (ok) return true;
  firstError.push(vm);
  sq_throwobject(vm);
  return false;
}
