/* A stand-in for the graphics driver's display library, for the GPU-load
   tests: the four entry points the query looks up. The results come from
   environment variables read at each call (so a test sets them before the
   library is loaded), and what the caller passed is recorded in a block the
   tests reach with dlsym on the same file. Built once whole and once without
   the activity entry point. */
#include <stdlib.h>
#include <string.h>

#include "tests/renderer/fake_adl/fakeAdlRecord.h"

typedef void* (*MallocCallback)(int bytes);

static int knob(const char* name) {
  const char* value = getenv(name);
  return value ? atoi(value) : 0;
}

__attribute__((visibility("default"))) struct FakeAdlRecord fake_adl_record;

__attribute__((visibility("default"))) int ADL_Main_Control_Create(MallocCallback callback, int enumConnected) {
  fake_adl_record.createCalls++;
  fake_adl_record.enumConnected = enumConnected;
  int result = knob("FAKE_ADL_CREATE_RESULT");
  if (result == 0) fake_adl_record.allocated = callback(32);
  return result;
}

__attribute__((visibility("default"))) int ADL_Main_Control_Destroy(void) {
  fake_adl_record.destroyCalls++;
  return 0;
}

__attribute__((visibility("default"))) int ADL_Adapter_NumberOfAdapters_Get(int* count) {
  *count = 1;
  return 0;
}

#ifndef FAKE_ADL_WITHOUT_ACTIVITY
__attribute__((visibility("default"))) int ADL_Overdrive5_CurrentActivity_Get(int adapter, int* record) {
  static const int zeros[9];
  fake_adl_record.adapter = adapter;
  fake_adl_record.recordSize = record[0];
  fake_adl_record.recordZeroed = memcmp(record + 1, zeros, sizeof(zeros)) == 0;
  int result = knob("FAKE_ADL_ACTIVITY_RESULT");
  if (result != 0) return result;
  record[1] = 300; /* clocks, so a read of the wrong word shows */
  record[2] = 400;
  record[4] = knob("FAKE_ADL_PERCENT");
  return 0;
}
#endif
