// Compiled functions: code, literals, nested functions and debug information.
#pragma once

#include "object.h"
#include "opcodes.h"

#include <vector>

struct SQLocalVarInfo {
  SQObjectPtr name;
  SQInteger reg = 0;
  SQInteger startOp = 0;  // first instruction where the local is live
  SQInteger endOp = 0;    // first instruction where it is dead
};

struct SQLineInfo {
  SQInteger op;
  SQInteger line;
};

struct SQOuterVarInfo {
  SQObjectPtr name;
  bool fromParentLocal = false;  // a register of the enclosing function, or one of its outers
  SQInteger index = 0;
};

struct SQFunctionProto : SQRefCounted {
  std::vector<SQInstruction> _code;
  std::vector<SQObjectPtr> _literals;
  std::vector<SQObjectPtr> _functions;
  std::vector<SQLocalVarInfo> _locals;
  std::vector<SQLineInfo> _lines;
  std::vector<SQOuterVarInfo> _outers;
  SQObjectPtr _name;
  SQObjectPtr _sourcename;
  SQInteger _nparams = 1;  // including `this`
  SQInteger _ndefaults = 0;
  bool _varparams = false;
  bool _isgenerator = false;  // contains `yield`: calling it makes a generator
  SQInteger _stacksize = 1;
  SQInteger _lineDefined = 0;

  static SQFunctionProto* Create(SQSharedState* ss) {
    SQFunctionProto* p = new SQFunctionProto();
    p->AddToChain(ss);
    return p;
  }
  SQObjectType GetType() const override { return OT_FUNCPROTO; }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  void Finalize() override {
    _literals.clear();
    _functions.clear();
  }
  SQInteger LineOf(SQInteger op) const {
    // The last entry that starts at or before op.
    size_t lo = 0, hi = _lines.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (_lines[mid].op <= op)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo == 0 ? _lineDefined : _lines[lo - 1].line;
  }
};
