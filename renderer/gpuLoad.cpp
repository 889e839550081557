/*
 * Reads the activity of graphics adapter 0 through a display library looked up at run time, so the
 * program still starts where that library is absent. init_gpu_load_query loads it, finds its
 * functions and creates its context; get_gpu_load then queries it, and close_gpu_load_query takes
 * it all down. They share a module handle and one function pointer, set together only after every
 * step of the setup has succeeded.
 */
#include "renderer/gpuLoad.h"

#include <cstring>

#include "foundation/debug.h"
#include "foundation/heap.h"
#include "foundation/platform.h"

// The display library's activity record: 40 bytes, the size first and the
// activity percentage in the fifth word.
struct GpuActivity {
  int size;
  int clocksAndVoltage[3];
  int activityPercent;
  int rest[5];
};
static_assert(sizeof(GpuActivity) == 40, "the library reads a 40-byte record");

typedef void* (*AdlMallocCallback)(int bytes);
typedef int (*AdlMainControlCreate)(AdlMallocCallback callback, int enumConnectedAdapters);
typedef int (*AdlMainControlDestroy)();
typedef int (*AdlCurrentActivityGet)(int adapter, GpuActivity* activity);

static void* adl_module = nullptr;
static AdlCurrentActivityGet adl_current_activity = nullptr;

// What the library allocates for us comes from the shared heap.
static void* adl_malloc(int bytes) { return bytes > 0 ? dlmalloc((size_t)bytes) : nullptr; }

// Like the Windows loader: the program folder first, then the system's search.
static void* load_display_library(const char* name) {
  if (void* module = load_dll(make_full_path(name))) return module;
  return load_dll(name);
}

bool init_gpu_load_query() {
  if (adl_module) return true;
  void* module = load_display_library("atiadlxx.dll");
  if (!module) module = load_display_library("atiadlxy.dll");
  if (!module) return false;

  AdlMainControlCreate create = (AdlMainControlCreate)get_dll_func(module, "ADL_Main_Control_Create");
  void* destroy = get_dll_func(module, "ADL_Main_Control_Destroy");
  void* adapterCount = get_dll_func(module, "ADL_Adapter_NumberOfAdapters_Get");
  AdlCurrentActivityGet activity = (AdlCurrentActivityGet)get_dll_func(module, "ADL_Overdrive5_CurrentActivity_Get");
  // adapterCount is not called here; its presence is only a condition for accepting the library.
  if (!create || !destroy || !adapterCount || !activity) {
    free_dll(module);
    return false;
  }
  if (create(adl_malloc, 1) != 0) {
    debug("ADL_Main_Control_Create failed!");
    free_dll(module);
    return false;
  }
  // Set last, so a non-null adl_module guarantees a usable adl_current_activity; get_gpu_load
  // tests only the module.
  adl_module = module;
  adl_current_activity = activity;
  return true;
}

bool get_gpu_load(int* percent) {
  if (!adl_module) return false;
  GpuActivity activity;
  memset(&activity, 0, sizeof(activity));
  activity.size = sizeof(activity);
  if (adl_current_activity(0, &activity) != 0) return false;
  if (percent) *percent = activity.activityPercent;
  return true;
}

void close_gpu_load_query() {
  if (!adl_module) return;
  // The context goes before the module, because the destroy function's code lives in the library
  // being freed.
  if (AdlMainControlDestroy destroy = (AdlMainControlDestroy)get_dll_func(adl_module, "ADL_Main_Control_Destroy"))
    destroy();
  free_dll(adl_module);
  adl_module = nullptr;
  adl_current_activity = nullptr;
}
