/* What the fake display library saw of its caller, exported as
   fake_adl_record; shared by the fake (C) and the tests (C++). */
#pragma once

struct FakeAdlRecord {
  int createCalls;
  int destroyCalls;
  int enumConnected;
  int adapter;
  int recordSize;
  int recordZeroed;
  void* allocated; /* on success, 32 bytes from the caller's callback, freed by the test */
};
