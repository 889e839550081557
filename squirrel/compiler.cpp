/*
 * Parses source text by recursive descent and emits register instructions as it goes, without
 * building a syntax tree. Expression methods return an Exp that says where a value is, and the
 * load is emitted when a consumer asks for a register. A FuncState per function, linked to its
 * parent, holds the registers, locals, loops and prototype, and _fs points to the one receiving
 * code. Forward jumps are emitted empty and patched once their target is known. Errors are thrown
 * as SQCompileError and end the whole compile in sq_compile_source, which returns null.
 */
#include "compiler.h"

#include "funcproto.h"
#include "lexer.h"
#include "state.h"
#include "table.h"
#include "vm.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>

namespace {

// Where an expression's value lives until it is used.
enum ExpKind {
  E_VOID,
  E_REG,     // temporary register r
  E_LOCAL,   // named local in register r
  E_THIS,    // register 0
  E_BASE,    // the base class, in temporary r
  E_OUTER,   // outer variable r
  E_FIELD,   // r[key register]
  E_FIELDK,  // r[literal key]
  E_VAR,     // identifier literal key, looked up through this and the root table
  E_KINT,    // integer constant ival
  E_KFLOAT,  // float constant fval
  E_KLIT,    // literal key
  E_KNULL,
  E_KBOOL,  // ival
};

// A value that may not have been computed yet. Which members mean something depends on k: for
// E_FIELD, r and key are both registers, while for E_FIELDK key is a literal index. Copying an Exp
// emits nothing and reserves nothing, so two copies name the same registers and must not both be
// freed.
struct Exp {
  ExpKind k = E_VOID;
  int r = 0;
  int key = 0;
  SQInteger ival = 0;
  SQFloat fval = 0;
  bool baseObj = false;  // a member of `base`: called with the current `this`
  bool isCall = false;   // the result of a call, still in the call's register
};

struct LocalVar {
  std::string name;
  int reg;
  SQInteger startOp;
  // Set by FindOuter when an inner function uses this local; EndScope then emits OP_CLOSE so the
  // closure keeps the value once the register is reused.
  bool captured = false;
};

// The trap count and first body register are noted on entry, so that break and continue can undo
// just what was opened since. A switch is on the same stack because it accepts break, but continue
// passes over it.
struct Loop {
  std::vector<int> breaks;
  std::vector<int> continues;
  int traps;
  int firstReg;
  bool isSwitch;
};

// Registers form a stack: those below nactive belong to declared locals, those from nactive up to
// freereg are temporaries in use. maxreg is the highest freereg reached and becomes the
// prototype's stack size; it starts at 1.
struct FuncState {
  FuncState* parent = nullptr;
  SQObjectPtr protoObj;
  SQFunctionProto* proto = nullptr;
  std::vector<LocalVar> locals;
  int nactive = 0;
  int freereg = 0;
  int maxreg = 1;
  int traps = 0;
  std::vector<Loop> loops;
  std::unordered_map<std::string, int> strLits;
  // The position a jump was last known to land on. Code that rewrites the last emitted instruction
  // must first check that this is not Pc(), since another path may arrive there without running
  // that instruction.
  int lastTarget = -1;
  SQInteger lastLine = -1;
};

// Register numbers are stored in 16-bit instruction fields, so the limit has to stay below 65536.
constexpr int kMaxRegisters = 60000;
// Bounds the parser's recursion so that absurdly nested source is an error, not a crash.
constexpr int kMaxNesting = 1000;

// Accepts keywords as member names, as in `t.constructor`. It relies on the keyword tokens lying
// in one unbroken run from TK_BASE to TK_RAWCALL.
bool is_name_token(int tok) { return tok == TK_IDENTIFIER || (tok >= TK_BASE && tok <= TK_RAWCALL); }

struct Compiler {
  SQVM* _vm;
  SQSharedState* _ss;
  SQLexer _lex;
  FuncState* _fs = nullptr;
  SQObjectPtr _sourcename;
  SQInteger _prevLine = 1;
  int _depth = 0;

  // Counts the guarded methods now on the C++ stack. One pair of parentheses passes through
  // ExprAssign, Ternary, BinExpr and Unary, so it costs four units, and roughly 250 nested pairs
  // reach the limit of 1000.
  struct DepthGuard {
    Compiler* c;
    explicit DepthGuard(Compiler* comp) : c(comp) {
      if (++c->_depth > kMaxNesting) c->Error("too many nested expressions or statements");
    }
    ~DepthGuard() { --c->_depth; }
  };

  Compiler(SQVM* v, const SQChar* src, SQInteger len, const SQChar* sourcename) : _vm(v), _ss(v->_ss) {
    // No token is read yet; CompileMain calls Next after it has set up the main function's state.
    _lex.Init(src, len);
    _sourcename = _ss->Str(sourcename ? sourcename : "");
  }

  // ---- errors and tokens ----
  [[noreturn]] void Error(const char* fmt, ...) {
    // vsnprintf cuts a longer message to 511 characters plus the terminator.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    SQCompileError e;
    e.message = buf;
    e.line = _lex.tokLine;
    e.column = _lex.tokCol;
    throw e;
  }
  // Remembers the line of the token being left behind, because instructions are emitted after the
  // lookahead has moved on and should carry the line of the code already parsed. A lexer failure
  // reports the scanning position instead of the start of a token.
  void Next() {
    _prevLine = _lex.tokLine;
    if (!_lex.Next()) {
      SQCompileError e;
      e.message = _lex.error;
      e.line = _lex._line;
      e.column = _lex._col;
      throw e;
    }
  }
  void Expect(int tok) {
    if (_lex.tok != tok) {
      if (tok == TK_IDENTIFIER)
        Error("expected 'identifier'");
      else
        Error("expected '%s'", SQLexer::TokenName(tok));
    }
    Next();
  }
  std::string ExpectName() {
    if (_lex.tok != TK_IDENTIFIER) Error("expected 'identifier'");
    // Copied before Next moves the lexer to another token.
    std::string s = _lex.str;
    Next();
    return s;
  }
  void EndOfStatement() {
    if (_lex.tok == ';') {
      Next();
      return;
    }
    // A line break, a closing brace or the end of input also ends the statement, but none of them
    // is consumed, so the enclosing block still sees its '}'.
    if (_lex.newlineBefore || _lex.tok == '}' || _lex.tok == TK_EOF) return;
    Error("end of statement expected (; or lf)");
  }

  // ---- code emission ----
  SQFunctionProto* P() { return _fs->proto; }
  int Pc() { return (int)P()->_code.size(); }
  // Appends one instruction and returns its position, which callers keep for patching. The op and
  // d operands are cut to 8 bits and a to 16, while b and c keep a full int for jump offsets and
  // constants.
  int Emit(int op, int a = 0, int b = 0, int c = 0, int d = 0) {
    // The line table gets an entry when the line changes, and that entry covers the instructions
    // up to the next one.
    if (_prevLine != _fs->lastLine) {
      P()->_lines.push_back({(SQInteger)Pc(), _prevLine});
      _fs->lastLine = _prevLine;
    }
    SQInstruction i;
    i.op = (uint8_t)op;
    i.d = (uint8_t)d;
    i.a = (uint16_t)a;
    i.b = b;
    i.c = c;
    P()->_code.push_back(i);
    return Pc() - 1;
  }
  // Fused jumps compare two operands held in a and b, so their offset goes into c; other jumps
  // keep it in b. The test depends on both opcode groups being contiguous.
  static bool IsFusedJump(int op) { return (op >= OP_JLT && op <= OP_JNE) || (op >= OP_JLTI && op <= OP_JGEI); }
  void PatchTo(int pc, int target) {
    SQInstruction& i = P()->_code[(size_t)pc];
    // Offsets count from the instruction after the jump: a jump at 10 that should land on 15
    // stores 15 - 11 = 4.
    int off = target - (pc + 1);
    if (IsFusedJump(i.op))
      i.c = off;
    else
      i.b = off;
  }
  void PatchHere(int pc) {
    if (pc < 0) return;
    PatchTo(pc, Pc());
    // Records the landing point so that the instruction before it is not fused or retargeted
    // later.
    _fs->lastTarget = Pc();
  }
  void MarkTarget() { _fs->lastTarget = Pc(); }
  // The jump itself will sit at Pc(), so going from 20 back to 5 stores 5 - 21 = -16.
  void JumpBack(int target) { Emit(OP_JMP, 0, target - (Pc() + 1)); }
  // Closes a loop whose condition starts at `start` and jumps out at `exit`.
  // When the condition is that one jump, a copy of it that jumps back into the
  // body while the condition holds saves a jump to the top on every turn.
  void LoopBack(int start, int exit) {
    // `while (i < n)` on two locals is one fused jump at start, so exit equals start. A condition
    // that needed earlier instructions has a later exit, and a constant true one has -1; both take
    // the plain jump.
    if (exit != start) return JumpBack(start);
    SQInstruction cond = P()->_code[(size_t)exit];
    // Aims at the first body instruction, just after the original test. With the test at 8 and
    // this copy at 20 the offset is 9 - 21 = -12.
    int back = exit + 1 - (Pc() + 1);
    if (IsFusedJump(cond.op)) {
      // With d at 0 the fused jump is taken when the comparison fails; 1 turns that around.
      cond.d = 1;
      cond.c = back;
    } else if (cond.op == OP_JZ) {
      cond.op = OP_JNZ;
      cond.b = back;
    } else {
      return JumpBack(start);
    }
    // The copy is pushed without Emit, so the line table is updated here, with the line of the
    // original condition rather than that of the end of the body.
    SQInteger line = P()->LineOf(start);
    if (line != _fs->lastLine) {
      P()->_lines.push_back({(SQInteger)Pc(), line});
      _fs->lastLine = line;
    }
    P()->_code.push_back(cond);
  }

  // Each function keeps its own literal list, and strLits makes repeated names share one entry
  // there. The returned index is valid only for the function _fs points to at this moment.
  int StringLiteral(const std::string& s) {
    auto it = _fs->strLits.find(s);
    if (it != _fs->strLits.end()) return it->second;
    P()->_literals.push_back(_ss->Str(s.data(), (SQInteger)s.size()));
    int idx = (int)P()->_literals.size() - 1;
    _fs->strLits.emplace(s, idx);
    return idx;
  }
  int ObjectLiteral(const SQObject& o) {
    P()->_literals.push_back(SQObjectPtr(o));
    return (int)P()->_literals.size() - 1;
  }

  // ---- registers ----
  int AllocReg() {
    int r = _fs->freereg++;
    if (_fs->freereg > kMaxRegisters) Error("too many locals or temporaries");
    if (_fs->freereg > _fs->maxreg) _fs->maxreg = _fs->freereg;
    return r;
  }
  // Pops the register only if it is a temporary on top of the stack; for a local or a buried
  // register it does nothing. A register missed this way is reclaimed when Statement resets
  // freereg to nactive.
  void FreeReg(int r) {
    if (r >= _fs->nactive && r == _fs->freereg - 1) --_fs->freereg;
  }
  void FreeExp(const Exp& e) {
    switch (e.k) {
      case E_REG:
      case E_BASE: FreeReg(e.r); break;
      case E_FIELD:
        // The higher register has to go first, because FreeReg pops nothing but the top one.
        if (e.key > e.r) {
          FreeReg(e.key);
          FreeReg(e.r);
        } else {
          FreeReg(e.r);
          FreeReg(e.key);
        }
        break;
      case E_FIELDK: FreeReg(e.r); break;
      default: break;
    }
  }
  // Loads the value into exactly `target`; releases the expression's temporaries
  // unless the caller already did (they may then coincide with the target).
  void ToReg(Exp& e, int target, bool freeOperands = true) {
    switch (e.k) {
      case E_VOID: Error("expression expected");
      case E_REG:
      case E_LOCAL:
      case E_BASE:
        // A value already in place costs no instruction.
        if (e.r != target) Emit(OP_MOVE, target, e.r);
        if (e.k != E_LOCAL && freeOperands) FreeReg(e.r);
        break;
      case E_THIS:
        if (target != 0) Emit(OP_MOVE, target, 0);
        break;
      case E_OUTER: Emit(OP_GETOUTER, target, e.r); break;
      case E_FIELD:
        Emit(OP_GET, target, e.r, e.key);
        if (freeOperands) FreeExp(e);
        break;
      case E_FIELDK:
        Emit(OP_GETK, target, e.r, e.key);
        if (freeOperands) FreeReg(e.r);
        break;
      case E_VAR: Emit(OP_GETVAR, target, e.key); break;
      case E_KINT: Emit(OP_LOADINT, target, (int)e.ival); break;
      case E_KFLOAT: {
        // The float travels as its raw 32 bits in the integer operand b, so no literal entry is
        // needed.
        int32_t bits;
        memcpy(&bits, &e.fval, 4);
        Emit(OP_LOADFLOAT, target, bits);
        break;
      }
      case E_KLIT: Emit(OP_LOADK, target, e.key); break;
      case E_KNULL: Emit(OP_LOADNULLS, target, 1); break;
      case E_KBOOL: Emit(OP_LOADBOOL, target, (int)e.ival); break;
    }
    e.k = E_REG;
    e.r = target;
  }
  // Makes sure the value sits in some register and returns it.
  int ToAnyReg(Exp& e) {
    switch (e.k) {
      case E_REG:
      case E_LOCAL:
      case E_BASE: return e.r;
      case E_THIS: return 0;
      default: break;
    }
    FreeExp(e);
    int t = AllocReg();
    ToReg(e, t, false);
    return t;
  }
  // The object and key registers of a slot expression (a field, or a global
  // whose object is the environment in register 0); a constant key is loaded.
  void SlotRegs(const Exp& e, int& obj, int& key) {
    obj = e.k == E_VAR ? 0 : e.r;
    if (e.k == E_FIELD) {
      key = e.key;
    } else {
      key = AllocReg();
      Emit(OP_LOADK, key, e.key);
    }
  }
  // Puts the value of an expression parsed from free register r into r and makes
  // r the last register in use; a result computed in place needs no move.
  void PlaceAt(Exp& e, int r) {
    if (!(e.k == E_REG && e.r == r)) {
      // Claims r if freeing temporaries has already dropped the stack to it. If r is still in use,
      // for instance by the object of a field expression, the load reads it and then overwrites
      // it.
      if (_fs->freereg <= r) AllocReg();
      ToReg(e, r, false);
    }
    _fs->freereg = r + 1;
  }
  // A register the caller may overwrite.
  int ToTempReg(Exp& e) {
    // Registers below nactive hold locals, and writing a result there would change the variable.
    if (e.k == E_REG && e.r >= _fs->nactive) return e.r;
    FreeExp(e);
    int t = AllocReg();
    ToReg(e, t, false);
    return t;
  }

  // ---- scopes and locals ----
  int DeclareLocal(const std::string& name, int reg) {
    LocalVar lv{name, reg, (SQInteger)Pc()};
    _fs->locals.push_back(lv);
    if (reg + 1 > _fs->nactive) _fs->nactive = reg + 1;
    if (_fs->freereg < _fs->nactive) _fs->freereg = _fs->nactive;
    if (_fs->freereg > _fs->maxreg) _fs->maxreg = _fs->freereg;
    return reg;
  }
  size_t BeginScope() { return _fs->locals.size(); }
  // Drops the locals declared since mark and writes their debug ranges to the prototype, the
  // latest first. As the walk runs backwards, firstReg ends up as the lowest register of the
  // scope, and the register stack returns to it. An empty scope changes nothing. Functions pass
  // close = false, since a return has just been emitted.
  void EndScope(size_t mark, bool close = true) {
    bool anyCaptured = false;
    int firstReg = -1;
    while (_fs->locals.size() > mark) {
      LocalVar& lv = _fs->locals.back();
      if (lv.captured) anyCaptured = true;
      firstReg = lv.reg;
      SQLocalVarInfo info;
      info.name = _ss->Str(lv.name.data(), (SQInteger)lv.name.size());
      info.reg = lv.reg;
      info.startOp = lv.startOp;
      info.endOp = Pc();
      P()->_locals.push_back(info);
      _fs->locals.pop_back();
    }
    if (firstReg >= 0) {
      if (close && anyCaptured) Emit(OP_CLOSE, firstReg);
      _fs->nactive = firstReg;
      _fs->freereg = firstReg;
    }
  }
  int FindLocal(FuncState* fs, const std::string& name) {
    // Searches from the newest local backwards, so an inner declaration hides an outer one of the
    // same name.
    for (size_t i = fs->locals.size(); i-- > 0;)
      if (fs->locals[i].name == name) return (int)i;
    return -1;
  }
  // Finds a name in the enclosing functions and returns its index in this function's outer list,
  // or -1. Every function on the way gets an entry: if h inside g inside f uses f's local x, then
  // g records x as a parent local by register, and h records it as an index into g's outer list.
  // Names already listed are reused.
  int FindOuter(FuncState* fs, const std::string& name) {
    for (size_t i = 0; i < fs->proto->_outers.size(); ++i)
      if (strcmp(_string(fs->proto->_outers[i].name)->_val, name.c_str()) == 0) return (int)i;
    if (!fs->parent) return -1;
    SQOuterVarInfo info;
    int li = FindLocal(fs->parent, name);
    if (li >= 0) {
      // Noted on the parent's local, so that ending its scope emits the close.
      fs->parent->locals[(size_t)li].captured = true;
      info.fromParentLocal = true;
      info.index = fs->parent->locals[(size_t)li].reg;
    } else {
      int oi = FindOuter(fs->parent, name);
      if (oi < 0) return -1;
      info.fromParentLocal = false;
      info.index = oi;
    }
    info.name = _ss->Str(name.data(), (SQInteger)name.size());
    fs->proto->_outers.push_back(info);
    return (int)fs->proto->_outers.size() - 1;
  }
  // Numbers, booleans and null are carried in the Exp itself and can still be folded. Other
  // constants, such as strings and enum tables, go into the literal list.
  Exp ConstExp(const SQObject& v) {
    Exp e;
    switch (v._type) {
      case OT_INTEGER:
        e.k = E_KINT;
        e.ival = _integer(v);
        break;
      case OT_FLOAT:
        e.k = E_KFLOAT;
        e.fval = _float(v);
        break;
      case OT_BOOL:
        e.k = E_KBOOL;
        e.ival = _integer(v);
        break;
      case OT_NULL: e.k = E_KNULL; break;
      default:
        e.k = E_KLIT;
        e.key = ObjectLiteral(v);
        break;
    }
    return e;
  }
  bool LookupConst(const std::string& name, SQObjectPtr& out) {
    if (_ss->_consts._type != OT_TABLE) return false;
    SQObjectPtr key = _ss->Str(name.data(), (SQInteger)name.size());
    return _table(_ss->_consts)->Get(key, out);
  }
  // The order decides which meaning wins: a local of this function, then one of an enclosing
  // function, then a constant or enum, and last a lookup at run time. A local therefore hides a
  // constant with the same name, and constants are replaced by their value here.
  Exp ResolveName(const std::string& name) {
    Exp e;
    int li = FindLocal(_fs, name);
    if (li >= 0) {
      e.k = E_LOCAL;
      e.r = _fs->locals[(size_t)li].reg;
      return e;
    }
    int oi = FindOuter(_fs, name);
    if (oi >= 0) {
      e.k = E_OUTER;
      e.r = oi;
      return e;
    }
    SQObjectPtr cv;
    if (LookupConst(name, cv)) return ConstExp(cv);
    e.k = E_VAR;
    e.key = StringLiteral(name);
    return e;
  }

  // ---- expressions ----
  Exp Expression() {
    Exp e = ExprAssign();
    while (_lex.tok == ',') {
      Next();
      // The value left of a comma is dropped, but a pending read such as `a.b` must still be
      // emitted, so it is loaded into a register that is freed at once.
      Exp tmp = e;
      if (tmp.k != E_LOCAL && tmp.k != E_THIS) {
        ToAnyReg(tmp);
        FreeExp(tmp);
      }
      e = ExprAssign();
    }
    return e;
  }

  static bool IsAssignable(const Exp& e) {
    return e.k == E_LOCAL || e.k == E_OUTER || e.k == E_FIELD || e.k == E_FIELDK || e.k == E_VAR;
  }

  void StoreTo(const Exp& target, int valreg) {
    switch (target.k) {
      case E_LOCAL:
        if (target.r != valreg) Emit(OP_MOVE, target.r, valreg);
        break;
      case E_OUTER: Emit(OP_SETOUTER, valreg, target.r); break;
      case E_FIELD: Emit(OP_SET, target.r, target.key, valreg); break;
      case E_FIELDK: Emit(OP_SETK, target.r, target.key, valreg); break;
      case E_VAR: Emit(OP_SETVAR, valreg, target.key); break;
      default: Error("can't assign expression");
    }
  }
  // Reads an assignable target's current value without releasing its operands.
  int LoadKeep(const Exp& target) {
    if (target.k == E_LOCAL) return target.r;
    int t = AllocReg();
    switch (target.k) {
      case E_OUTER: Emit(OP_GETOUTER, t, target.r); break;
      case E_FIELD: Emit(OP_GET, t, target.r, target.key); break;
      case E_FIELDK: Emit(OP_GETK, t, target.r, target.key); break;
      case E_VAR: Emit(OP_GETVAR, t, target.key); break;
      default: Error("can't assign expression");
    }
    return t;
  }

  // Makes the arithmetic that just computed a temporary write `target` instead,
  // saving the move; not when a jump lands after it (another path computes the
  // temporary too). The operations read their operands before writing.
  bool RetargetLast(const Exp& e, int target) {
    // A register below nactive is a local's, and its instruction must keep writing there. For `x =
    // a + b` with locals, an add into a temporary followed by a move shrinks to one add that
    // writes x.
    if (e.k != E_REG || e.r < _fs->nactive || Pc() == 0 || _fs->lastTarget == Pc()) return false;
    SQInstruction& last = P()->_code.back();
    bool arith = (last.op >= OP_ADD && last.op <= OP_ADDI) || (last.op >= OP_ADDK && last.op <= OP_USHRK);
    if (!arith || last.a != e.r) return false;
    last.a = (uint16_t)target;
    FreeReg(e.r);
    return true;
  }

  static int CompoundOp(int tok) {
    switch (tok) {
      case TK_PLUSEQ: return OP_ADD;
      case TK_MINUSEQ: return OP_SUB;
      case TK_MULEQ: return OP_MUL;
      case TK_DIVEQ: return OP_DIV;
      case TK_MODEQ: return OP_MOD;
    }
    return -1;
  }

  // Parses one assignment or plain expression. The right side calls this method again, so `a = b =
  // 3` groups from the right, and the result describes the assigned value. The target's object and
  // key registers stay reserved while the right side is compiled, so they are evaluated once and
  // before it.
  Exp ExprAssign() {
    DepthGuard guard(this);
    Exp e = Ternary();
    int tok = _lex.tok;
    if (tok == '=' || tok == TK_NEWSLOT || CompoundOp(tok) >= 0) {
      if (!IsAssignable(e)) Error("can't assign expression");
      Next();
      if (tok == '=') {
        if (e.k == E_LOCAL) {
          Exp rhs = ExprAssign();
          // For a local the value is computed straight into its register when the last instruction
          // allows it, and moved there otherwise.
          if (!RetargetLast(rhs, e.r)) ToReg(rhs, e.r);
          return e;
        }
        Exp rhs = ExprAssign();
        int v = ToAnyReg(rhs);
        StoreTo(e, v);
        return rhs;
      }
      if (tok == TK_NEWSLOT) {
        if (e.k == E_LOCAL || e.k == E_OUTER) Error("can't 'create' a local slot");
        int objReg, keyReg;
        // The object and key have to be in registers before the right side is parsed, because its
        // temporaries are stacked above them. For a plain name the object is `this` in register 0.
        SlotRegs(e, objReg, keyReg);
        Exp rhs = ExprAssign();
        int v = ToAnyReg(rhs);
        Emit(OP_NEWSLOT, objReg, keyReg, v);
        return rhs;
      }
      int op = CompoundOp(tok);
      int cur = LoadKeep(e);
      Exp rhs = ExprAssign();
      int rv = ToAnyReg(rhs);
      // A local is updated in place, so `x += y` is one instruction. For `t.n += y` the old value
      // sits in a temporary, which takes the sum and is then stored back.
      int dst = e.k == E_LOCAL ? e.r : cur;
      Emit(op, dst, cur, rv);
      if (e.k != E_LOCAL) StoreTo(e, dst);
      Exp res;
      res.k = e.k == E_LOCAL ? E_LOCAL : E_REG;
      res.r = dst;
      return res;
    }
    return e;
  }

  // Emits a jump taken when the value is false; returns its position for patching.
  int CondJump(Exp& e) {
    if (e.k == E_KBOOL || e.k == E_KINT) {
      bool truth = e.ival != 0;
      if (truth) return -1;
      return Emit(OP_JMP, 0, 0);
    }
    int r = ToAnyReg(e);
    FreeExp(e);
    // Merging is refused when a jump lands here. In `a && b < c` the path that skips the
    // comparison brings its own value in the same register, and that value still has to be tested.
    if (e.k == E_REG && Pc() > 0 && _fs->lastTarget != Pc()) {
      SQInstruction& last = P()->_code.back();
      int fused = -1;
      switch (last.op) {
        case OP_LT: fused = OP_JLT; break;
        case OP_LE: fused = OP_JLE; break;
        case OP_GT: fused = OP_JGT; break;
        case OP_GE: fused = OP_JGE; break;
        case OP_EQ: fused = OP_JEQ; break;
        case OP_NE: fused = OP_JNE; break;
        case OP_LTI: fused = OP_JLTI; break;
        case OP_LEI: fused = OP_JLEI; break;
        case OP_GTI: fused = OP_JGTI; break;
        case OP_GEI: fused = OP_JGEI; break;
      }
      // Requires that the comparison wrote the very register being tested. `i < 10` was an OP_LTI
      // with a temporary in a, i in b and 10 in c; it becomes OP_JLTI with i in a, 10 in b and the
      // offset in c.
      if (fused >= 0 && last.a == r) {
        int lhs = last.b, rhs = last.c;
        last.op = (uint8_t)fused;
        last.a = (uint16_t)lhs;
        last.b = rhs;
        last.c = 0;
        return Pc() - 1;
      }
    }
    return Emit(OP_JZ, r, 0);
  }
  // Jump list helper: -1 means "no jump was needed".
  void PatchJump(int pc) {
    if (pc >= 0) PatchHere(pc);
  }

  Exp Ternary() {
    DepthGuard guard(this);
    Exp c = BinExpr(1);
    if (_lex.tok != '?') return c;
    Next();
    int jf = CondJump(c);
    // Both branches write this one register, so the code after them finds the value in the same
    // place whichever ran.
    int t = AllocReg();
    Exp a = ExprAssign();
    ToReg(a, t);
    int jend = Emit(OP_JMP, 0, 0);
    PatchJump(jf);
    Expect(':');
    Exp b = ExprAssign();
    ToReg(b, t);
    // Marks the join as a jump target. Without that, `x = c ? a + 1 : b + 1` could have its last
    // add redirected into x while the first branch still wrote the temporary.
    PatchHere(jend);
    Exp r;
    r.k = E_REG;
    r.r = t;
    return r;
  }

  // A higher number binds tighter, and 0 means the token is not a binary operator, which ends the
  // loop in BinExpr.
  static int BinPrec(int tok) {
    switch (tok) {
      case TK_OR: return 1;
      case TK_AND: return 2;
      case '|': return 3;
      case '^': return 4;
      case '&': return 5;
      case TK_EQ:
      case TK_NE:
      case TK_CMP3: return 6;
      case '<':
      case '>':
      case TK_LE:
      case TK_GE:
      case TK_INSTANCEOF:
      case TK_IN: return 7;
      case TK_SHL:
      case TK_SHR:
      case TK_USHR: return 8;
      case '+':
      case '-': return 9;
      case '*':
      case '/':
      case '%': return 10;
    }
    return 0;
  }
  static int BinOpcode(int tok) {
    switch (tok) {
      case '|': return OP_BOR;
      case '^': return OP_BXOR;
      case '&': return OP_BAND;
      case TK_EQ: return OP_EQ;
      case TK_NE: return OP_NE;
      case TK_CMP3: return OP_CMP3;
      case '<': return OP_LT;
      case '>': return OP_GT;
      case TK_LE: return OP_LE;
      case TK_GE: return OP_GE;
      case TK_INSTANCEOF: return OP_INSTANCEOF;
      case TK_IN: return OP_IN;
      case TK_SHL: return OP_SHL;
      case TK_SHR: return OP_SHR;
      case TK_USHR: return OP_USHR;
      case '+': return OP_ADD;
      case '-': return OP_SUB;
      case '*': return OP_MUL;
      case '/': return OP_DIV;
      case '%': return OP_MOD;
    }
    return -1;
  }

  // Parses operators of at least minPrec and leaves looser ones to the caller. The right operand
  // is parsed with p + 1, so equal operators group from the left: `a - b - c` is `(a - b) - c`. In
  // `a + b * c` the '+' has 9 and its right side is parsed with 10, which still takes the '*'.
  Exp BinExpr(int minPrec) {
    DepthGuard guard(this);
    Exp l = Unary();
    for (;;) {
      int tok = _lex.tok;
      int p = BinPrec(tok);
      if (p == 0 || p < minPrec) break;
      Next();
      if (tok == TK_AND || tok == TK_OR) {
        // The left value goes into a register that may be overwritten. If it decides the outcome
        // the jump skips the right side, so the result is that operand itself rather than a
        // boolean; otherwise the right value replaces it.
        int t = ToTempReg(l);
        int j = Emit(tok == TK_AND ? OP_JZ : OP_JNZ, t, 0);
        Exp r = BinExpr(p + 1);
        ToReg(r, t);
        PatchHere(j);
        l.k = E_REG;
        l.r = t;
        continue;
      }
      int rl = ToAnyReg(l);
      Exp r = BinExpr(p + 1);
      Exp res;
      res.k = E_REG;
      bool ordered = tok == '<' || tok == '>' || tok == TK_LE || tok == TK_GE;
      // Small integer steps fit in the instruction. `x - 3` becomes an add of -3, with d set to 1
      // to record that the source had a '-'.
      if ((tok == '+' || tok == '-') && r.k == E_KINT && r.ival > -1000000 && r.ival < 1000000) {
        FreeExp(l);
        int t = AllocReg();
        Emit(OP_ADDI, t, rl, (int)(tok == '+' ? r.ival : -r.ival), tok == '-');
        res.r = t;
      } else if (ordered && r.k == E_KINT) {
        FreeExp(l);
        int t = AllocReg();
        // The opcode is found by its distance from OP_LT, so the immediate group must list its
        // comparisons in the same order as the register group. The constant and bitwise variants
        // below are chosen the same way.
        Emit(BinOpcode(tok) - OP_LT + OP_LTI, t, rl, (int)r.ival);
        res.r = t;
      } else if (BinPrec(tok) >= 9 && (r.k == E_KINT || r.k == E_KFLOAT)) {
        // Arithmetic with a number constant carries it in the instruction.
        FreeExp(l);
        int t = AllocReg();
        // k holds either the integer or the raw bits of the float, and d tells which of the two it
        // is.
        int32_t k = (int32_t)r.ival;
        if (r.k == E_KFLOAT) memcpy(&k, &r.fval, 4);
        Emit(BinOpcode(tok) - OP_ADD + OP_ADDK, t, rl, k, r.k == E_KFLOAT);
        res.r = t;
      } else if (BinOpcode(tok) >= OP_BAND && BinOpcode(tok) <= OP_USHR && r.k == E_KINT) {
        FreeExp(l);
        int t = AllocReg();
        Emit(BinOpcode(tok) - OP_BAND + OP_BANDK, t, rl, (int)r.ival);
        res.r = t;
      } else {
        int rr = ToAnyReg(r);
        // The right operand was allocated last, so it must be freed first for both registers to
        // come free. The result can then reuse the left operand's register; both are read by the
        // same instruction that writes it.
        FreeExp(r);
        FreeExp(l);
        int t = AllocReg();
        Emit(BinOpcode(tok), t, rl, rr);
        res.r = t;
      }
      l = res;
    }
    return l;
  }

  // Compiles `++` and `--` as an add of 1 or -1. The prefix form yields the updated value. The
  // postfix form keeps the old value in a temporary and writes the new one from elsewhere, so the
  // two never share a register.
  Exp IncDec(Exp target, int delta, bool postfix) {
    if (!IsAssignable(target)) Error("can't assign expression");
    Exp res;
    res.k = E_REG;
    if (target.k == E_LOCAL) {
      if (postfix) {
        int t = AllocReg();
        // ForStatement recognizes this move and add pair and drops the move when nobody reads the
        // old value. Changing the pair means changing that test too.
        Emit(OP_MOVE, t, target.r);
        Emit(OP_ADDI, target.r, target.r, delta, delta < 0);
        res.r = t;
        return res;
      }
      Emit(OP_ADDI, target.r, target.r, delta, delta < 0);
      return target;
    }
    int cur = LoadKeep(target);
    if (postfix) {
      int t = AllocReg();
      Emit(OP_ADDI, t, cur, delta, delta < 0);
      StoreTo(target, t);
      res.r = cur;
      return res;
    }
    Emit(OP_ADDI, cur, cur, delta, delta < 0);
    StoreTo(target, cur);
    res.r = cur;
    return res;
  }

  // Parses prefix operators, which bind tighter than binary ones and looser than the suffixes
  // handled by Postfix: `-a.b` negates the member. Number constants are folded here, so `-5` emits
  // no negation.
  Exp Unary() {
    DepthGuard guard(this);
    int tok = _lex.tok;
    switch (tok) {
      case '-': {
        Next();
        Exp e = Unary();
        if (e.k == E_KINT) {
          // The subtraction is done unsigned, so negating the smallest integer wraps to itself
          // instead of overflowing.
          e.ival = (SQInteger)(0u - (SQUnsignedInteger)e.ival);
          return e;
        }
        if (e.k == E_KFLOAT) {
          e.fval = -e.fval;
          return e;
        }
        return UnaryOp(OP_NEG, e);
      }
      case '!': {
        Next();
        Exp e = Unary();
        return UnaryOp(OP_NOT, e);
      }
      case '~': {
        Next();
        Exp e = Unary();
        if (e.k == E_KINT) {
          e.ival = ~e.ival;
          return e;
        }
        return UnaryOp(OP_BNOT, e);
      }
      case TK_TYPEOF: {
        Next();
        Exp e = Unary();
        return UnaryOp(OP_TYPEOF, e);
      }
      case TK_CLONE: {
        Next();
        Exp e = Unary();
        return UnaryOp(OP_CLONE, e);
      }
      case TK_DELETE: {
        Next();
        Exp e = Unary();
        // The operand must still be an unread slot, because deleting needs the object and the key,
        // not the value. Locals and outer variables have no slot and are rejected.
        if (e.k != E_FIELD && e.k != E_FIELDK && e.k != E_VAR) Error("can't delete an expression");
        int obj, key;
        SlotRegs(e, obj, key);
        int t = AllocReg();
        Emit(OP_DELETE, t, obj, key);
        Exp r;
        r.k = E_REG;
        r.r = t;
        return r;
      }
      case TK_PLUSPLUS:
      case TK_MINUSMINUS: {
        Next();
        Exp e = Unary();
        return IncDec(e, tok == TK_PLUSPLUS ? 1 : -1, false);
      }
      case TK_RESUME: {
        Next();
        Exp e = Unary();
        return UnaryOp(OP_RESUME, e);
      }
    }
    return Postfix();
  }

  Exp UnaryOp(int op, Exp& e) {
    int r = ToAnyReg(e);
    // Freed before the result register is taken, so a temporary operand is usually overwritten in
    // place.
    FreeExp(e);
    int t = AllocReg();
    Emit(op, t, r);
    Exp res;
    res.k = E_REG;
    res.r = t;
    return res;
  }

  // Applies suffixes from left to right, each turning the previous Exp into the object or function
  // of the next. '[', '++' and '--' must be on the same line as what they follow, so that a new
  // line can begin with them. A '(' has no such condition and continues the expression across a
  // line break.
  Exp Postfix() {
    Exp e = Primary();
    for (;;) {
      int tok = _lex.tok;
      if (tok == '.') {
        Next();
        if (!is_name_token(_lex.tok)) Error("expected 'identifier'");
        std::string name = _lex.str;
        Next();
        // A member of an enum becomes its constant at compile time. String literals share this
        // kind, hence the table test. If the member is not found, the access falls through to an
        // ordinary read at run time.
        if (e.k == E_KLIT && _literalIsConstTable(e)) {
          SQObjectPtr v;
          SQObjectPtr key = _ss->Str(name.data(), (SQInteger)name.size());
          if (_table(P()->_literals[(size_t)e.key])->Get(key, v)) {
            e = ConstExp(v);
            continue;
          }
        }
        // Remembered so that Call passes the current `this` to a method found through `base`,
        // instead of the base class.
        bool fromBase = e.k == E_BASE;
        int obj = ToAnyReg(e);
        Exp f;
        f.k = E_FIELDK;
        f.r = obj;
        f.key = StringLiteral(name);
        f.baseObj = fromBase;
        e = f;
      } else if (tok == '[' && !_lex.newlineBefore) {
        Next();
        int obj = ToAnyReg(e);
        Exp k = Expression();
        int kr = ToAnyReg(k);
        Expect(']');
        Exp f;
        f.k = E_FIELD;
        f.r = obj;
        f.key = kr;
        e = f;
      } else if (tok == '(') {
        Next();
        e = Call(e);
        if (_lex.tok == '{' && !_lex.newlineBefore) {
          PostCallInitializer(e.r);
          // The last instruction is now a slot write rather than the call, so this can no longer
          // be returned as a tail call.
          e.isCall = false;
        }
      } else if ((tok == TK_PLUSPLUS || tok == TK_MINUSMINUS) && !_lex.newlineBefore) {
        Next();
        e = IncDec(e, tok == TK_PLUSPLUS ? 1 : -1, true);
      } else {
        break;
      }
    }
    return e;
  }
  bool _literalIsConstTable(const Exp& e) {
    const SQObjectPtr& o = P()->_literals[(size_t)e.key];
    return o._type == OT_TABLE;
  }

  // Lays out a call in consecutive registers: the function in a, `this` in a + 1, the arguments
  // from a + 2. The callee's operands are freed first, so that a can reuse the object's register.
  // Member calls fetch the function and fill in the object as `this` with one instruction; a plain
  // call passes on the caller's own `this` from register 0.
  Exp Call(Exp fn) {
    int a;
    if (fn.k == E_FIELDK && fn.baseObj) {
      FreeExp(fn);
      a = AllocReg();
      AllocReg();
      Emit(OP_GETK, a, fn.r, fn.key);
      Emit(OP_MOVE, a + 1, 0);
    } else if (fn.k == E_FIELDK) {
      FreeExp(fn);
      a = AllocReg();
      AllocReg();
      Emit(OP_GETMETHODK, a, fn.r, fn.key);
    } else if (fn.k == E_FIELD) {
      FreeExp(fn);
      a = AllocReg();
      AllocReg();
      Emit(OP_GETMETHOD, a, fn.r, fn.key);
    } else {
      FreeExp(fn);
      a = AllocReg();
      ToReg(fn, a, false);
      int self = AllocReg();
      Emit(OP_MOVE, self, 0);
    }
    return CallArgs(a, 1, 0);
  }
  // The arguments up to ')' after the nargs values (`this` first) already at a+1..; emits the call.
  Exp CallArgs(int a, int nargs, int flags) {
    while (_lex.tok != ')') {
      int r = _fs->freereg;
      Exp arg = ExprAssign();
      // Each argument must land in the register right after the previous one, even when it is a
      // local or a constant.
      PlaceAt(arg, r);
      ++nargs;
      if (_lex.tok == ',') {
        Next();
        if (_lex.tok == ')') Error("expression expected");
      } else if (_lex.tok != ')') {
        Error("expected ')'");
      }
    }
    Next();
    // The count includes `this`, and the result replaces the function. For `f(1, 2)` with a = 5,
    // `this` is in 6, the arguments are in 7 and 8, nargs is 3, and afterwards only register 5
    // stays in use.
    Emit(OP_CALL, a, nargs, a, flags);
    _fs->freereg = a + 1;
    Exp r;
    r.k = E_REG;
    r.r = a;
    r.isCall = true;
    return r;
  }
  // `rawcall(f, env, args...)`: env is `this`, and no metamethod makes a value callable.
  Exp RawCall() {
    Next();
    Expect('(');
    int a = _fs->freereg;
    Exp fn = ExprAssign();
    PlaceAt(fn, a);
    Expect(',');
    Exp env = ExprAssign();
    PlaceAt(env, a + 1);
    if (_lex.tok == ',') {
      Next();
      if (_lex.tok == ')') Error("expression expected");
    } else if (_lex.tok != ')') {
      Error("expected ')'");
    }
    return CallArgs(a, 1, kCallRaw);
  }
  // `call() { name = value, ... }`: assigns the slots of the call's result.
  void PostCallInitializer(int obj) {
    Next();
    while (_lex.tok != '}') {
      if (!is_name_token(_lex.tok)) Error("expected 'identifier'");
      int key = StringLiteral(_lex.str);
      Next();
      Expect('=');
      Exp v = ExprAssign();
      int r = ToAnyReg(v);
      Emit(OP_SETK, obj, key, r);
      // Drops the value's temporaries but keeps the object, which the next slot needs. Commas
      // between slots are optional.
      _fs->freereg = obj + 1;
      if (_lex.tok == ',') Next();
    }
    Next();
  }

  Exp Primary() {
    Exp e;
    switch (_lex.tok) {
      case TK_STRING_LITERAL:
        e.k = E_KLIT;
        e.key = StringLiteral(_lex.str);
        Next();
        return e;
      case TK_INTEGER:
        e.k = E_KINT;
        e.ival = _lex.ival;
        Next();
        return e;
      case TK_FLOAT:
        e.k = E_KFLOAT;
        e.fval = _lex.fval;
        Next();
        return e;
      case TK_NULL:
        e.k = E_KNULL;
        Next();
        return e;
      case TK_TRUE:
      case TK_FALSE:
        e.k = E_KBOOL;
        e.ival = _lex.tok == TK_TRUE ? 1 : 0;
        Next();
        return e;
      case TK___LINE__:
        e.k = E_KINT;
        e.ival = _lex.tokLine;
        Next();
        return e;
      case TK___FILE__:
        e.k = E_KLIT;
        e.key = StringLiteral(_string(_sourcename)->_val);
        Next();
        return e;
      case TK_IDENTIFIER: {
        std::string name = _lex.str;
        Next();
        return ResolveName(name);
      }
      case TK_THIS:
        e.k = E_THIS;
        Next();
        return e;
      case TK_BASE: {
        Next();
        int t = AllocReg();
        Emit(OP_GETBASE, t);
        e.k = E_BASE;
        e.r = t;
        return e;
      }
      case TK_DOUBLE_COLON: {
        Next();
        if (!is_name_token(_lex.tok)) Error("expected 'identifier'");
        std::string name = _lex.str;
        Next();
        int t = AllocReg();
        Emit(OP_LOADROOT, t);
        e.k = E_FIELDK;
        e.r = t;
        e.key = StringLiteral(name);
        return e;
      }
      case '(': {
        Next();
        // The inner Exp is returned unchanged, so a parenthesized member is still a member:
        // `(a.b)(x)` is called with a as `this`.
        e = Expression();
        Expect(')');
        return e;
      }
      case '[': return ArrayLiteral();
      case '{': return TableLiteral();
      case TK_FUNCTION: {
        Next();
        int env = OptionalEnv();
        return FunctionExp(std::string(), false, env);
      }
      case TK_RAWCALL: return RawCall();
      case '@': {
        Next();
        return FunctionExp(std::string(), true);
      }
      case TK_CLASS: {
        Next();
        return ClassExp();
      }
      case TK_EOF: Error("unexpected end of file");
      default: Error("expression expected");
    }
  }

  Exp ArrayLiteral() {
    Next();
    int t = AllocReg();
    int newPc = Emit(OP_NEWARRAY, t, 0);
    int n = 0;
    while (_lex.tok != ']') {
      Exp v = ExprAssign();
      int r = ToAnyReg(v);
      Emit(OP_APPEND, t, r);
      FreeExp(v);
      ++n;
      // A comma may also stand before the closing bracket, because the loop tests for ']' again.
      if (_lex.tok == ',')
        Next();
      else if (_lex.tok != ']')
        Error("expected ']'");
    }
    Next();
    // The element count is known only now, so it is written back as the size operand. The
    // instruction is found by index because the code vector may have moved while the elements were
    // compiled.
    P()->_code[(size_t)newPc].b = n;
    Exp e;
    e.k = E_REG;
    e.r = t;
    return e;
  }

  // `name(params) body` as a slot: key in k, the closure in the returned register.
  int MethodSlot(int k, const std::string& name) {
    Emit(OP_LOADK, k, StringLiteral(name));
    int v = AllocReg();
    Exp f = FunctionExp(name, false);
    ToReg(f, v);
    return v;
  }
  // `[key] = value` as a slot: key in k, the value in the returned register.
  int ComputedSlot(int k) {
    Next();
    Exp ke = Expression();
    ToReg(ke, k);
    // Releases what the key expression used, so that the value's register follows k directly.
    _fs->freereg = k + 1;
    Expect(']');
    Expect('=');
    int v = AllocReg();
    Exp ve = ExprAssign();
    ToReg(ve, v);
    return v;
  }

  Exp TableLiteral() {
    Next();
    int t = AllocReg();
    int newPc = Emit(OP_NEWTABLE, t, 0);
    int n = 0;
    while (_lex.tok != '}') {
      int k = AllocReg();
      int v;
      if (_lex.tok == TK_FUNCTION) {
        Next();
        v = MethodSlot(k, ExpectName());
      } else if (_lex.tok == '[') {
        v = ComputedSlot(k);
      } else if (_lex.tok == TK_IDENTIFIER || _lex.tok == TK_STRING_LITERAL || is_name_token(_lex.tok)) {
        // A quoted key may be followed by ':' or '=', as in `{"a": 1}`; a bare name needs '='.
        bool json = _lex.tok == TK_STRING_LITERAL;
        Emit(OP_LOADK, k, StringLiteral(_lex.str));
        Next();
        if (json && _lex.tok == ':')
          Next();
        else
          Expect('=');
        v = AllocReg();
        Exp ve = ExprAssign();
        ToReg(ve, v);
      } else {
        Error("expected 'identifier'");
      }
      Emit(OP_NEWSLOT, t, k, v);
      // Only the table stays reserved between slots, so a long literal needs no more registers
      // than its largest entry.
      _fs->freereg = t + 1;
      ++n;
      if (_lex.tok == ',') Next();
    }
    Next();
    P()->_code[(size_t)newPc].b = n;
    Exp e;
    e.k = E_REG;
    e.r = t;
    return e;
  }

  // `[env]` after `function` or its name: the register holding the environment to bind, or -1.
  int OptionalEnv() {
    if (_lex.tok != '[') return -1;
    Next();
    int t = AllocReg();
    Exp e = Expression();
    ToReg(e, t);
    _fs->freereg = t + 1;
    Expect(']');
    return t;
  }

  // Parses a parameter list and body; emits the closure into a new register, or
  // into envReg, whose environment it then binds.
  Exp FunctionExp(const std::string& name, bool lambda, int envReg = -1) {
    Expect('(');
    FuncState child;
    child.parent = _fs;
    SQFunctionProto* proto = SQFunctionProto::Create(_ss);
    // This reference keeps the prototype alive while it is being filled.
    child.protoObj = SQObjectPtr(OT_FUNCPROTO, proto);
    child.proto = proto;
    proto->_sourcename = _sourcename;
    proto->_lineDefined = _prevLine;
    if (!name.empty()) proto->_name = _ss->Str(name.data(), (SQInteger)name.size());
    FuncState* parent = _fs;
    _fs = &child;
    // Register 0 is `this` in every function, and the parameters follow from register 1.
    DeclareLocal("this", 0);
    child.locals.back().startOp = 0;
    int firstDefault = -1;
    int ndefaults = 0;
    while (_lex.tok != ')') {
      if (_lex.tok == TK_VARPARAMS) {
        Next();
        proto->_varparams = true;
        if (_lex.tok != ')') Error("expected ')'");
        break;
      }
      std::string pname = ExpectName();
      DeclareLocal(pname, _fs->nactive);
      ++proto->_nparams;
      if (_lex.tok == '=') {
        Next();
        // Default values are evaluated where the function is created, so their code goes to the
        // parent. They fill consecutive registers there: with two defaults in 7 and 8, OP_CLOSURE
        // receives 7 and the prototype holds the count 2.
        _fs = parent;
        int r = AllocReg();
        if (firstDefault < 0) firstDefault = r;
        Exp d = ExprAssign();
        ToReg(d, r);
        _fs->freereg = r + 1;
        _fs = &child;
        ++ndefaults;
      } else if (ndefaults > 0) {
        // Defaults cover the last parameters, so once one has a default every later one needs one
        // too.
        Error("expected '='");
      }
      if (_lex.tok == ',')
        Next();
      else if (_lex.tok != ')')
        Error("expected ')'");
    }
    Next();
    if (proto->_varparams) DeclareLocal("vargv", _fs->nactive);
    proto->_ndefaults = ndefaults;
    if (lambda) {
      // One expression: a comma ends the lambda, as in `[@(v) v + 1, @(v) v * 2]`.
      Exp body = ExprAssign();
      int r = ToAnyReg(body);
      Emit(OP_RETURN, r, 1);
    } else {
      Statement();
    }
    // Reached when the body runs off its end; b = 0 means that no value is given.
    Emit(OP_RETURN, 0, 0);
    EndScope(0, false);
    proto->_stacksize = child.maxreg;
    _fs = parent;
    P()->_functions.push_back(child.protoObj);
    int idx = (int)P()->_functions.size() - 1;
    int t;
    if (envReg >= 0) {
      t = envReg;
      _fs->freereg = envReg + 1;
    } else {
      // The defaults are read by OP_CLOSURE itself, so the closure can take over the register of
      // the first one.
      if (firstDefault >= 0) _fs->freereg = firstDefault;
      t = AllocReg();
    }
    Emit(OP_CLOSURE, t, idx, firstDefault, envReg >= 0 ? 1 : 0);
    Exp e;
    e.k = E_REG;
    e.r = t;
    return e;
  }

  Exp AttributeTable() {
    // `</ name = value, ... />`
    Next();
    int t = AllocReg();
    Emit(OP_NEWTABLE, t, 0);
    while (_lex.tok != TK_ATTR_CLOSE) {
      int k = AllocReg();
      if (!is_name_token(_lex.tok)) Error("expected 'identifier'");
      Emit(OP_LOADK, k, StringLiteral(_lex.str));
      Next();
      int v = AllocReg();
      if (_lex.tok == '=') {
        Next();
        Exp ve = ExprAssign();
        ToReg(ve, v);
      } else {
        // A name without '=' is stored with null.
        Emit(OP_LOADNULLS, v, 1);
      }
      Emit(OP_NEWSLOT, t, k, v);
      _fs->freereg = t + 1;
      if (_lex.tok == ',') Next();
    }
    Next();
    Exp e;
    e.k = E_REG;
    e.r = t;
    return e;
  }

  Exp ClassExp() {
    int baseReg = -1, attrReg = -1;
    if (_lex.tok == TK_EXTENDS) {
      Next();
      // The base is parsed as a postfix expression, so `extends a.b` works but a binary operator
      // after it is not taken.
      Exp b = Postfix();
      baseReg = ToAnyReg(b);
    }
    if (_lex.tok == TK_ATTR_OPEN) {
      Exp a = AttributeTable();
      attrReg = a.r;
    }
    int t = AllocReg();
    // The class is created before its body is parsed, and the members are then added one by one;
    // -1 stands for no base or no attributes.
    Emit(OP_CLASS, t, baseReg, attrReg);
    Expect('{');
    while (_lex.tok != '}') {
      int attrs = -1;
      if (_lex.tok == TK_ATTR_OPEN) attrs = AttributeTable().r;
      bool isStatic = false;
      if (_lex.tok == TK_STATIC) {
        isStatic = true;
        Next();
      }
      int k = AllocReg();
      int v;
      if (_lex.tok == TK_FUNCTION) {
        Next();
        v = MethodSlot(k, ExpectName());
      } else if (_lex.tok == TK_CONSTRUCTOR) {
        Next();
        v = MethodSlot(k, "constructor");
      } else if (_lex.tok == '[') {
        v = ComputedSlot(k);
      } else {
        std::string name = ExpectName();
        Emit(OP_LOADK, k, StringLiteral(name));
        Expect('=');
        v = AllocReg();
        Exp ve = ExprAssign();
        ToReg(ve, v);
      }
      _fs->freereg = v + 1;
      int flags = isStatic ? 1 : 0;
      if (attrs >= 0) {
        int ar = AllocReg();
        // The attributes were built before the key, so they are copied to the register right after
        // the value. Flag 1 means static and flag 2 means attributes follow; a static member with
        // attributes has 3.
        Emit(OP_MOVE, ar, attrs);
        flags |= 2;
      }
      Emit(OP_NEWSLOT, t, k, v, flags);
      _fs->freereg = t + 1;
      if (_lex.tok == ';' || _lex.tok == ',') Next();
    }
    Next();
    Exp e;
    e.k = E_REG;
    e.r = t;
    return e;
  }

  // ---- statements ----
  void Statement() {
    DepthGuard guard(this);
    switch (_lex.tok) {
      case ';': Next(); break;
      case '{': {
        Next();
        size_t mark = BeginScope();
        while (_lex.tok != '}') {
          if (_lex.tok == TK_EOF) Error("expected '}'");
          Statement();
        }
        Next();
        EndScope(mark);
        break;
      }
      case TK_IF: IfStatement(); break;
      case TK_WHILE: WhileStatement(); break;
      case TK_FOR: ForStatement(); break;
      case TK_FOREACH: ForeachStatement(); break;
      case TK_SWITCH: SwitchStatement(); break;
      case TK_LOCAL: LocalStatement(); break;
      case TK_RETURN: {
        bool isCall = false;
        int r = OptionalValue(&isCall);
        if (isCall) MarkTailCall(r);
        Emit(OP_RETURN, r >= 0 ? r : 0, r >= 0 ? 1 : 0);
        EndOfStatement();
        break;
      }
      case TK_BREAK: {
        if (_fs->loops.empty()) Error("'break' has to be in a loop block");
        Next();
        Loop& l = _fs->loops.back();
        // Traps and captured locals must be dealt with before the jump, since the code after the
        // loop assumes they are gone.
        LeaveLoopScopes(l);
        l.breaks.push_back(Emit(OP_JMP, 0, 0));
        EndOfStatement();
        break;
      }
      case TK_CONTINUE: {
        Loop* l = nullptr;
        // Looks outwards past any switch for the nearest real loop.
        for (size_t i = _fs->loops.size(); i-- > 0;)
          if (!_fs->loops[i].isSwitch) {
            l = &_fs->loops[i];
            break;
          }
        if (!l) Error("'continue' has to be in a loop block");
        Next();
        LeaveLoopScopes(*l);
        l->continues.push_back(Emit(OP_JMP, 0, 0));
        EndOfStatement();
        break;
      }
      case TK_FUNCTION: FunctionStatement(); break;
      case TK_CLASS: ClassStatement(); break;
      case TK_ENUM: EnumStatement(); break;
      case TK_CONST: ConstStatement(); break;
      case TK_TRY: TryStatement(); break;
      case TK_THROW: {
        Next();
        Exp e = Expression();
        int r = ToAnyReg(e);
        Emit(OP_THROW, r);
        EndOfStatement();
        break;
      }
      case TK_YIELD: {
        // A single yield anywhere in the body makes the whole function a generator.
        P()->_isgenerator = true;
        int r = OptionalValue();
        Emit(OP_YIELD, r >= 0 ? r : 0, r >= 0 ? 1 : 0);
        EndOfStatement();
        break;
      }
      default: {
        // `do` is not a keyword token but an identifier recognized by its text, and only at the
        // start of a statement.
        if (_lex.tok == TK_IDENTIFIER && _lex.str == "do") {
          DoWhileStatement();
          break;
        }
        Exp e = Expression();
        // Members and variables are still unread at this point; loading them makes sure the lookup
        // runs even though its value is unused.
        if (e.k != E_LOCAL && e.k != E_THIS && e.k != E_REG) ToAnyReg(e);
        EndOfStatement();
        break;
      }
    }
    _fs->freereg = _fs->nactive;
  }

  // The value of `return [expr]` or `yield [expr]`: its register, or -1 when none is given.
  int OptionalValue(bool* isCall = nullptr) {
    Next();
    // A value must begin on the same line: `return` followed by a line break returns nothing, and
    // the next line is a statement of its own.
    if (_lex.tok == ';' || _lex.tok == '}' || _lex.tok == TK_EOF || _lex.newlineBefore) return -1;
    Exp e = Expression();
    if (isCall) *isCall = e.isCall;
    return ToAnyReg(e);
  }

  // `return f(x)` outside any try block: the call may replace this frame.
  void MarkTailCall(int r) {
    // Inside a try block the frame has to stay to catch an error. The lastTarget test covers `f()
    // || g()`: the flag from f() survives, but the jump that skips g() lands right here and needs
    // the frame's return.
    if (_fs->traps > 0 || Pc() == 0 || _fs->lastTarget == Pc()) return;
    SQInstruction& last = P()->_code.back();
    if (last.op == OP_CALL && last.a == r && last.c == r) last.d |= kCallTail;
  }

  // Emits what leaving the loop body early requires: removing the traps set since the loop began
  // and closing the locals declared in it. With three traps now and one at loop entry, two are
  // popped. The compiler's own counters stay as they are, because the code after the break is
  // still inside those scopes.
  void LeaveLoopScopes(const Loop& l) {
    if (_fs->traps > l.traps) Emit(OP_POPTRAP, 0, _fs->traps - l.traps);
    if (_fs->nactive > l.firstReg) Emit(OP_CLOSE, l.firstReg);
  }

  void PushLoop(bool isSwitch) {
    Loop l;
    l.traps = _fs->traps;
    l.firstReg = _fs->nactive;
    l.isSwitch = isSwitch;
    _fs->loops.push_back(l);
  }
  // Resolves the jumps collected in the loop. Breaks go to the current position, so this must be
  // called once everything belonging to the loop has been emitted; continues go wherever the
  // caller says.
  void PopLoop(int continueTarget) {
    Loop l = _fs->loops.back();
    _fs->loops.pop_back();
    for (int pc : l.breaks) PatchTo(pc, Pc());
    for (int pc : l.continues) PatchTo(pc, continueTarget);
    MarkTarget();
  }

  Exp ParenCondition() {
    Expect('(');
    Exp c = Expression();
    Expect(')');
    return c;
  }

  void IfStatement() {
    Next();
    Exp c = ParenCondition();
    int jf = CondJump(c);
    _fs->freereg = _fs->nactive;
    Statement();
    if (_lex.tok == TK_ELSE) {
      // Emitted before jf is patched, so that a false condition lands after this jump, on the else
      // branch.
      int jend = Emit(OP_JMP, 0, 0);
      PatchJump(jf);
      Next();
      Statement();
      PatchHere(jend);
    } else {
      PatchJump(jf);
    }
  }

  void WhileStatement() {
    Next();
    int start = Pc();
    // A jump will return here, so the condition must not be merged with an instruction emitted
    // before it.
    MarkTarget();
    Exp c = ParenCondition();
    int jf = CondJump(c);
    _fs->freereg = _fs->nactive;
    PushLoop(false);
    Statement();
    // Has to come before the exit jump is patched, so that the exit lands behind the jump back. A
    // continue goes to start and tests the condition again.
    LoopBack(start, jf);
    PatchJump(jf);
    PopLoop(start);
  }

  void DoWhileStatement() {
    Next();
    int start = Pc();
    MarkTarget();
    PushLoop(false);
    Statement();
    // A continue in the body goes to the condition, not to the top, so the test is still made.
    int condPc = Pc();
    MarkTarget();
    if (_lex.tok != TK_WHILE) Error("expected 'while'");
    Next();
    Exp c = ParenCondition();
    int jf = CondJump(c);
    JumpBack(start);
    PatchJump(jf);
    PopLoop(condPc);
    EndOfStatement();
  }

  void ForStatement() {
    Next();
    Expect('(');
    size_t mark = BeginScope();
    if (_lex.tok == TK_LOCAL) {
      LocalStatementBody();
    } else if (_lex.tok != ';') {
      Exp e = Expression();
      if (e.k != E_LOCAL && e.k != E_THIS && e.k != E_REG) ToAnyReg(e);
    }
    _fs->freereg = _fs->nactive;
    Expect(';');
    int start = Pc();
    MarkTarget();
    // Stays -1 when there is no condition; the loop is then left through break or by leaving the
    // function.
    int jf = -1;
    if (_lex.tok != ';') {
      Exp c = Expression();
      jf = CondJump(c);
    }
    _fs->freereg = _fs->nactive;
    Expect(';');
    // The increment is compiled now but placed after the body.
    int incStart = Pc();
    size_t lineMark = P()->_lines.size();
    if (_lex.tok != ')') {
      Exp inc = Expression();
      if (inc.k != E_LOCAL && inc.k != E_THIS && inc.k != E_REG) ToAnyReg(inc);
    }
    _fs->freereg = _fs->nactive;
    Expect(')');
    // The increment is parsed before the body but must run after it, so its instructions are cut
    // out and appended later. Jumps inside it stay correct because their offsets are relative.
    std::vector<SQInstruction> incCode(P()->_code.begin() + incStart, P()->_code.end());
    std::vector<SQLineInfo> incLines(P()->_lines.begin() + (long)lineMark, P()->_lines.end());
    // `i++` keeps the old value in a temporary that nobody reads here.
    if (incCode.size() == 2 && incCode[0].op == OP_MOVE && incCode[1].op == OP_ADDI && incCode[0].a >= _fs->nactive &&
        incCode[0].b == incCode[1].a) {
      incCode.erase(incCode.begin());
      // With the first instruction gone, entries for later ones move down by one.
      for (SQLineInfo& li : incLines)
        if (li.op > incStart) --li.op;
    }
    P()->_code.resize((size_t)incStart);
    P()->_lines.resize(lineMark);
    // Matches the shortened line table again; otherwise Emit could believe that a removed entry
    // still applies.
    _fs->lastLine = P()->_lines.empty() ? -1 : P()->_lines.back().line;
    PushLoop(false);
    Statement();
    // A continue lands on the increment, so the loop variable still advances.
    int contTarget = Pc();
    MarkTarget();
    for (SQLineInfo li : incLines) {
      // Moves the entry with its code: an entry at 12 from an increment that began at 10 becomes
      // 32 when the code is appended at 30.
      li.op = li.op - incStart + Pc();
      P()->_lines.push_back(li);
    }
    if (!incLines.empty()) _fs->lastLine = incLines.back().line;
    for (const SQInstruction& i : incCode) P()->_code.push_back(i);
    LoopBack(start, jf);
    PatchJump(jf);
    PopLoop(contTarget);
    EndScope(mark);
  }

  void ForeachStatement() {
    Next();
    Expect('(');
    std::string first = ExpectName();
    std::string keyName, valName;
    if (_lex.tok == ',') {
      Next();
      keyName = first;
      valName = ExpectName();
    } else {
      valName = first;
    }
    if (_lex.tok != TK_IN) Error("expected 'in'");
    Next();
    size_t mark = BeginScope();
    int x = AllocReg();
    Exp c = Expression();
    ToReg(c, x);
    _fs->freereg = x + 1;
    Expect(')');
    // The '@' keeps these hidden names apart from anything a script can write, as it is not part
    // of an identifier.
    DeclareLocal("@container", x);
    int st = AllocReg();
    Emit(OP_LOADNULLS, st, 1);
    DeclareLocal("@iterator", st);
    // The four loop registers are consecutive: with the container in 4, the iterator is in 5, the
    // key or index in 6 and the value in 7. Without a key name the index keeps its register under
    // a hidden name.
    int kr = AllocReg();
    int vr = AllocReg();
    Emit(OP_LOADNULLS, kr, 2);
    DeclareLocal(keyName.empty() ? "@index" : keyName, kr);
    DeclareLocal(valName, vr);
    int start = Pc();
    MarkTarget();
    // Its offset is patched below to leave the loop when the iteration ends.
    int fe = Emit(OP_FOREACH, x, 0, kr);
    PushLoop(false);
    Statement();
    int contTarget = Pc();
    MarkTarget();
    // Known only after the body has been compiled. Closing the key and value on every turn gives
    // each closure made in the body its own pair, instead of one that later turns overwrite.
    bool captured = false;
    for (size_t i = mark; i < _fs->locals.size(); ++i) captured |= _fs->locals[i].captured;
    if (captured) Emit(OP_CLOSE, kr);
    JumpBack(start);
    PatchHere(fe);
    PopLoop(contTarget);
    EndScope(mark);
  }

  void SwitchStatement() {
    Next();
    Expect('(');
    size_t mark = BeginScope();
    int s = AllocReg();
    Exp e = Expression();
    ToReg(e, s);
    _fs->freereg = s + 1;
    DeclareLocal("@switch", s);
    Expect(')');
    Expect('{');
    PushLoop(true);
    // Two open jumps are carried from case to case: a failed test goes to the next test, while the
    // end of a body goes to the next body. So in `case 1: A case 2: B`, A without a break runs on
    // into B without comparing with 2.
    int prevFail = -1, prevBody = -1;
    while (_lex.tok == TK_CASE) {
      Next();
      PatchJump(prevFail);
      Exp v = Expression();
      int vr = ToAnyReg(v);
      FreeExp(v);
      int t = AllocReg();
      Emit(OP_EQ, t, s, vr);
      Exp cmp;
      cmp.k = E_REG;
      cmp.r = t;
      Expect(':');
      // Usually fuses with the equality just emitted, since nothing lands between them.
      prevFail = CondJump(cmp);
      _fs->freereg = _fs->nactive;
      PatchJump(prevBody);
      size_t caseMark = BeginScope();
      while (_lex.tok != TK_CASE && _lex.tok != TK_DEFAULT && _lex.tok != '}') {
        if (_lex.tok == TK_EOF) Error("expected '}'");
        Statement();
      }
      EndScope(caseMark);
      prevBody = Emit(OP_JMP, 0, 0);
    }
    // If no case matched, execution arrives here, at the default body or at the end.
    PatchJump(prevFail);
    if (_lex.tok == TK_DEFAULT) {
      Next();
      Expect(':');
      // The last case falls through into the default body, which has to come last: after it only
      // '}' is accepted.
      PatchJump(prevBody);
      prevBody = -1;
      size_t caseMark = BeginScope();
      while (_lex.tok != '}') {
        if (_lex.tok == TK_EOF) Error("expected '}'");
        Statement();
      }
      EndScope(caseMark);
    }
    PatchJump(prevBody);
    Expect('}');
    // No continue is ever recorded for a switch, so only the breaks matter here.
    PopLoop(Pc());
    EndScope(mark);
  }

  // Returns true for `local function`, which needs no statement terminator.
  bool LocalStatementBody() {
    Next();
    if (_lex.tok == TK_FUNCTION) {
      // `local f = function`: the local is declared after its body, which sees the outer `f`.
      Next();
      std::string name = ExpectName();
      int r = _fs->freereg;
      Exp f = FunctionExp(name, false, OptionalEnv());
      PlaceAt(f, r);
      DeclareLocal(name, r);
      _fs->freereg = _fs->nactive;
      return true;
    }
    for (;;) {
      std::string name = ExpectName();
      int r = _fs->freereg;
      if (_lex.tok == '=') {
        Next();
        // Compiled before the name is declared, so in `local x = x` the right side refers to an
        // outer x.
        Exp e = ExprAssign();
        PlaceAt(e, r);
      } else {
        AllocReg();
        Emit(OP_LOADNULLS, r, 1);
      }
      // The register that holds the value becomes the local itself, so a temporary result needs no
      // move.
      DeclareLocal(name, r);
      if (_lex.tok != ',') break;
      Next();
    }
    return false;
  }
  void LocalStatement() {
    if (!LocalStatementBody()) EndOfStatement();
  }

  // `name`, `a.b.c` or `a::b`: leaves the object register and the key literal of the last part.
  void SlotTarget(int& objReg, int& keyLit, std::string& lastName) {
    lastName = ExpectName();
    if (_lex.tok != '.' && _lex.tok != TK_DOUBLE_COLON) {
      // A plain name is created in `this`, register 0.
      objReg = 0;
      keyLit = StringLiteral(lastName);
      return;
    }
    Exp e = ResolveName(lastName);
    while (_lex.tok == '.' || _lex.tok == TK_DOUBLE_COLON) {
      Next();
      // Any name after the first may be a keyword, as in `function C::constructor()`.
      if (!is_name_token(_lex.tok)) Error("expected 'identifier'");
      std::string name = _lex.str;
      Next();
      // Reads the object reached so far. For `a.b.c`, a is resolved as an ordinary name, b is read
      // from it into a register, and "c" is left as the key to create.
      int obj = ToAnyReg(e);
      if (_lex.tok != '.' && _lex.tok != TK_DOUBLE_COLON) {
        objReg = obj;
        keyLit = StringLiteral(name);
        lastName = name;
        return;
      }
      Exp f;
      f.k = E_FIELDK;
      f.r = obj;
      f.key = StringLiteral(name);
      e = f;
    }
  }

  void FunctionStatement() {
    Next();
    int obj, lit;
    std::string name;
    SlotTarget(obj, lit, name);
    // The key is loaded before the closure is built, because OP_NEWSLOT takes both from registers.
    int k = AllocReg();
    Emit(OP_LOADK, k, lit);
    Exp f = FunctionExp(name, false, OptionalEnv());
    int v = ToAnyReg(f);
    Emit(OP_NEWSLOT, obj, k, v);
  }

  void ClassStatement() {
    Next();
    int obj, lit;
    std::string name;
    SlotTarget(obj, lit, name);
    int k = AllocReg();
    Emit(OP_LOADK, k, lit);
    Exp c = ClassExp();
    int v = ToAnyReg(c);
    Emit(OP_NEWSLOT, obj, k, v);
    if (_lex.tok == ';') Next();
  }

  // Accepts a literal with an optional minus sign, not an expression, since the value must be
  // known while parsing. The sign is refused for strings and booleans.
  SQObjectPtr ConstantValue() {
    bool neg = false;
    if (_lex.tok == '-') {
      neg = true;
      Next();
    }
    SQObjectPtr v;
    switch (_lex.tok) {
      case TK_INTEGER: v = SQObjectPtr(neg ? (SQInteger)(0u - (SQUnsignedInteger)_lex.ival) : _lex.ival); break;
      case TK_FLOAT: v = SQObjectPtr(neg ? -_lex.fval : _lex.fval); break;
      case TK_STRING_LITERAL:
        if (neg) Error("scalar expected : integer, float");
        v = _ss->Str(_lex.str.data(), (SQInteger)_lex.str.size());
        break;
      case TK_TRUE:
      case TK_FALSE:
        if (neg) Error("scalar expected : integer, float");
        v = SQObjectPtr(_lex.tok == TK_TRUE);
        break;
      default: Error("scalar expected : integer, float or string");
    }
    Next();
    return v;
  }

  void ConstStatement() {
    Next();
    std::string name = ExpectName();
    Expect('=');
    SQObjectPtr v = ConstantValue();
    SQObjectPtr key = _ss->Str(name.data(), (SQInteger)name.size());
    // Stored while parsing, so the constant is known from the next statement on, ignores block
    // scope, and is shared by whatever is compiled with the same state.
    _table(_ss->_consts)->NewSlot(key, v);
    EndOfStatement();
  }

  void EnumStatement() {
    Next();
    std::string name = ExpectName();
    SQObjectPtr tbl(OT_TABLE, SQTable::Create(_ss));
    Expect('{');
    SQInteger next = 0;
    while (_lex.tok != '}') {
      std::string member = ExpectName();
      SQObjectPtr v;
      if (_lex.tok == '=') {
        Next();
        v = ConstantValue();
        // Later members without a value count on from the last integer: `{ A, B = 5, C }` gives 0,
        // 5 and 6. A string, float or boolean leaves the counter alone.
        if (v._type == OT_INTEGER) next = (SQInteger)((SQUnsignedInteger)_integer(v) + 1u);
      } else {
        v = SQObjectPtr(next);
        next = (SQInteger)((SQUnsignedInteger)next + 1u);
      }
      _table(tbl)->NewSlot(_ss->Str(member.data(), (SQInteger)member.size()), v);
      if (_lex.tok == ',') Next();
    }
    Next();
    _table(_ss->_consts)->NewSlot(_ss->Str(name.data(), (SQInteger)name.size()), tbl);
  }

  void TryStatement() {
    Next();
    // The handler's position and register are unknown at this point and are both filled in after
    // the body.
    int trap = Emit(OP_PUSHTRAP, 0, 0);
    // Raised only for the protected body, where tail calls are ruled out and break or continue
    // must pop the trap.
    ++_fs->traps;
    Statement();
    --_fs->traps;
    // The normal way out removes the trap and jumps over the handler.
    Emit(OP_POPTRAP, 0, 1);
    int jend = Emit(OP_JMP, 0, 0);
    PatchHere(trap);
    if (_lex.tok != TK_CATCH) Error("expected 'catch'");
    Next();
    Expect('(');
    std::string name = ExpectName();
    Expect(')');
    size_t mark = BeginScope();
    int r = AllocReg();
    // Tells the trap which register receives the thrown value, the one just taken for the catch
    // variable.
    P()->_code[(size_t)trap].a = (uint16_t)r;
    DeclareLocal(name, r);
    Statement();
    EndScope(mark);
    PatchHere(jend);
  }

  // Compiles the whole source as a function with `this` in register 0 and its arguments in `vargv`
  // in register 1. The holder takes a reference because the FuncState, and with it the first
  // reference, ends when this method returns.
  SQFunctionProto* CompileMain(SQObjectPtr& holder) {
    FuncState main;
    SQFunctionProto* proto = SQFunctionProto::Create(_ss);
    main.protoObj = SQObjectPtr(OT_FUNCPROTO, proto);
    main.proto = proto;
    proto->_sourcename = _sourcename;
    proto->_name = _ss->Str("main");
    proto->_varparams = true;
    _fs = &main;
    DeclareLocal("this", 0);
    DeclareLocal("vargv", 1);
    Next();
    while (_lex.tok != TK_EOF) Statement();
    Emit(OP_RETURN, 0, 0);
    EndScope(0, false);
    proto->_stacksize = main.maxreg;
    holder = main.protoObj;
    _fs = nullptr;
    return proto;
  }
};

}  // namespace

SQFunctionProto* sq_compile_source(SQVM* v, const SQChar* src, SQInteger len, const SQChar* sourcename,
                                   SQCompileError& err) {
  Compiler c(v, src, len, sourcename);
  try {
    SQObjectPtr holder;
    SQFunctionProto* p = c.CompileMain(holder);
    // Without this extra count the prototype would go when the holder leaves its scope.
    ++p->_uiRef;  // handed to the caller with one count
    return p;
  } catch (SQCompileError& e) {
    // The exception stops here: the caller gets the message and position in err and a null result.
    err = e;
    return nullptr;
  }
}
