// Operator, call and member nodes. Kept apart from the compiler so that the
// evaluation code reads on its own.
#pragma once

#include <algorithm>
#include <typeinfo>

#include "script/engine/nodes.h"

namespace orvanta::script {

// ---------------------------------------------------------------- integers

enum class IOp { Add, Sub, Mul, Div, Mod, And, Or, Xor, Shl, Shr };

template<IOp OP> inline int64_t intOp(int64_t a, int64_t b)
{
    // OP is a template argument, so each instantiation keeps only its own case. Add, Sub and Mul
    // go through uint64_t so that overflow wraps modulo 2^64 instead of being undefined:
    // 9223372036854775807 + 1 gives -9223372036854775808.
    switch (OP) {
    case IOp::Add: return (int64_t)((uint64_t)a + (uint64_t)b);
    case IOp::Sub: return (int64_t)((uint64_t)a - (uint64_t)b);
    case IOp::Mul: return (int64_t)((uint64_t)a * (uint64_t)b);
    case IOp::Div:
        if (b == 0)
            rtError("Division by zero", "EDivByZero");
        // A divisor of -1 is taken apart because INT64_MIN / -1 overflows the quotient. Negating
        // through unsigned wraps it back to INT64_MIN, and the remainder for -1 is always 0.
        return b == -1 ? (int64_t)(0 - (uint64_t)a) : a / b;
    case IOp::Mod:
        if (b == 0)
            rtError("Division by zero", "EDivByZero");
        return b == -1 ? 0 : a % b;
    case IOp::And: return a & b;
    case IOp::Or: return a | b;
    case IOp::Xor: return a ^ b;
    // The count is masked to its low six bits, so any count is defined: 1 shl 65 shifts by 1 and
    // gives 2. Shr is logical because it shifts the unsigned value, so -1 shr 1 gives
    // 9223372036854775807.
    case IOp::Shl: return (int64_t)((uint64_t)a << (b & 63));
    case IOp::Shr: return (int64_t)((uint64_t)a >> (b & 63));
    }
    return 0;
}

// One class per operator, and one for a constant right operand (n - 1,
// i mod 7), so that the hot paths make a single virtual call per operand.
struct IntBinBase : IntExpr {
    // Keeps the operator as a run-time value for code that holds only the base type; the derived
    // template also fixes it as OP.
    IOp op;
    ExprP l, r;
    IntBinBase(IOp o, ExprP a, ExprP b) : op(o), l(std::move(a)), r(std::move(b)) { }
};
template<IOp OP> struct IntBin : IntBinBase {
    IntBin(ExprP a, ExprP b) : IntBinBase(OP, std::move(a), std::move(b)) { }
    int64_t evalInt(Ctx &c) override
    {
        // The left operand goes into a local first because C++ leaves the order of argument
        // evaluation unspecified. This keeps left-to-right order for operands with side effects,
        // such as function calls.
        int64_t a = l->evalInt(c);
        return intOp<OP>(a, r->evalInt(c));
    }
};
template<IOp OP> struct IntBinK : IntExpr {
    ExprP l, r;
    // The value of the constant right operand. r stays in the node as its owner, but evaluation
    // reads only k.
    int64_t k;
    IntBinK(ExprP a, ExprP b, int64_t kk) : l(std::move(a)), r(std::move(b)), k(kk) { }
    int64_t evalInt(Ctx &c) override { return intOp<OP>(l->evalInt(c), k); }
};

template<template<IOp> class T, class... Args> Expr *makeIntOp(IOp op, Args &&...args)
{
    // Maps the run-time operator to the matching template instance. The caller owns the returned
    // node, and nullptr comes back only for a value outside IOp.
    switch (op) {
    case IOp::Add: return new T<IOp::Add>(std::forward<Args>(args)...);
    case IOp::Sub: return new T<IOp::Sub>(std::forward<Args>(args)...);
    case IOp::Mul: return new T<IOp::Mul>(std::forward<Args>(args)...);
    case IOp::Div: return new T<IOp::Div>(std::forward<Args>(args)...);
    case IOp::Mod: return new T<IOp::Mod>(std::forward<Args>(args)...);
    case IOp::And: return new T<IOp::And>(std::forward<Args>(args)...);
    case IOp::Or: return new T<IOp::Or>(std::forward<Args>(args)...);
    case IOp::Xor: return new T<IOp::Xor>(std::forward<Args>(args)...);
    case IOp::Shl: return new T<IOp::Shl>(std::forward<Args>(args)...);
    case IOp::Shr: return new T<IOp::Shr>(std::forward<Args>(args)...);
    }
    return nullptr;
}

// An integer variable against a constant (n - 1, i mod 7, n < 2) reads the
// slot directly instead of calling through the variable's node.
inline int64_t slotInt(Ctx &c, int level, int slot)
{
    // display[level] is the base of the frame at that lexical level. The isInt test skips the
    // general conversion when the slot already holds an integer.
    Value &v = c.display[level][slot];
    return v.isInt() ? v.rawInt() : v.toInt();
}
template<IOp OP> struct IntBinVarK : IntExpr {
    ExprP l, r;
    int level, slot;
    int64_t k;
    IntBinVarK(ExprP a, ExprP b, int lv, int sl, int64_t kk)
        : l(std::move(a)), r(std::move(b)), level(lv), slot(sl), k(kk)
    { }
    int64_t evalInt(Ctx &c) override { return intOp<OP>(slotInt(c, level, slot), k); }
};
inline Expr *makeIntBin(IOp op, ExprP l, ExprP r)
{
    // An exact typeid match leaves out classes derived from VarExpr, whose reads may not be a
    // plain slot load. The variable must also be statically Int.
    auto *var = typeid(*l) == typeid(VarExpr) ? static_cast<VarExpr *>(l.get()) : nullptr;
    if (var && var->type->kind != Kind::Int)
        var = nullptr;
    // Only a constant on the right is folded. With n an Int variable, n - 1 becomes
    // IntBinVarK<Sub>. a[i] * 3 becomes IntBinK<Mul>, while 2 - n and a + b stay IntBin.
    if (auto *k = dynamic_cast<ConstExpr *>(r.get()); k && k->v.isInt()) {
        int64_t kv = k->i;
        if (var)
            return makeIntOp<IntBinVarK>(op, std::move(l), std::move(r), var->level, var->slot, kv);
        return makeIntOp<IntBinK>(op, std::move(l), std::move(r), kv);
    }
    return makeIntOp<IntBin>(op, std::move(l), std::move(r));
}

struct IntNeg : IntExpr {
    ExprP e;
    explicit IntNeg(ExprP x) : e(std::move(x)) { }
    // Negates through unsigned so that -INT64_MIN wraps to INT64_MIN instead of being undefined.
    int64_t evalInt(Ctx &c) override { return (int64_t)(0 - (uint64_t)e->evalInt(c)); }
};
struct IntNot : IntExpr {
    ExprP e;
    explicit IntNot(ExprP x) : e(std::move(x)) { }
    int64_t evalInt(Ctx &c) override { return ~e->evalInt(c); }
};

// ---------------------------------------------------------------- floats

enum class FOp { Add, Sub, Mul, Div };

struct FloatBin : FloatExpr {
    FOp op;
    ExprP l, r;
    FloatBin(FOp o, ExprP a, ExprP b) : op(o), l(std::move(a)), r(std::move(b)) { }
    // Unlike the integer nodes, this switches on op at run time for every evaluation.
    double evalFloat(Ctx &c) override
    {
        double a = l->evalFloat(c), b = r->evalFloat(c);
        switch (op) {
        case FOp::Add: return a + b;
        case FOp::Sub: return a - b;
        case FOp::Mul: return a * b;
        case FOp::Div:
            // b == 0 also holds for -0.0. 0/0 and NaN/0 raise EInvalidOp, and any other zero
            // divisor raises EZeroDivide. So 1.0/0.0 is a script error, not infinity.
            if (b == 0) {
                if (a == 0 || std::isnan(a))
                    rtError("Invalid floating point operation", "EInvalidOp");
                rtError("Floating point division by zero", "EZeroDivide");
            }
            return a / b;
        }
        return 0;
    }
};
struct FloatNeg : FloatExpr {
    ExprP e;
    explicit FloatNeg(ExprP x) : e(std::move(x)) { }
    double evalFloat(Ctx &c) override { return -e->evalFloat(c); }
};

// ---------------------------------------------------------------- comparisons

enum class COp { Eq, Ne, Lt, Gt, Le, Ge };

inline bool cmpResult(COp op, int c)
{
    // c comes from opCompare. With c == 2, "<=" and "=" are both false.
    if (c == 2)
        return op == COp::Ne; // unordered (Null, NaN): only "<>" holds
    switch (op) {
    case COp::Eq: return c == 0;
    case COp::Ne: return c != 0;
    case COp::Lt: return c < 0;
    case COp::Gt: return c > 0;
    case COp::Le: return c <= 0;
    case COp::Ge: return c >= 0;
    }
    return false;
}

template<COp OP> inline bool intCmp(int64_t a, int64_t b)
{
    switch (OP) {
    case COp::Eq: return a == b;
    case COp::Ne: return a != b;
    case COp::Lt: return a < b;
    case COp::Gt: return a > b;
    case COp::Le: return a <= b;
    case COp::Ge: return a >= b;
    }
    return false;
}
template<COp OP> struct IntCmp : BoolExpr {
    ExprP l, r;
    IntCmp(ExprP a, ExprP b) : l(std::move(a)), r(std::move(b)) { }
    bool evalBool(Ctx &c) override
    {
        // Evaluates left before right, for the same reason as in IntBin.
        int64_t a = l->evalInt(c);
        return intCmp<OP>(a, r->evalInt(c));
    }
};
template<COp OP> struct IntCmpK : BoolExpr {
    ExprP l, r;
    int64_t k;
    IntCmpK(ExprP a, ExprP b, int64_t kk) : l(std::move(a)), r(std::move(b)), k(kk) { }
    bool evalBool(Ctx &c) override { return intCmp<OP>(l->evalInt(c), k); }
};
template<template<COp> class T, class... Args> Expr *makeCmpOp(COp op, Args &&...args)
{
    switch (op) {
    case COp::Eq: return new T<COp::Eq>(std::forward<Args>(args)...);
    case COp::Ne: return new T<COp::Ne>(std::forward<Args>(args)...);
    case COp::Lt: return new T<COp::Lt>(std::forward<Args>(args)...);
    case COp::Gt: return new T<COp::Gt>(std::forward<Args>(args)...);
    case COp::Le: return new T<COp::Le>(std::forward<Args>(args)...);
    case COp::Ge: return new T<COp::Ge>(std::forward<Args>(args)...);
    }
    return nullptr;
}
template<COp OP> struct IntCmpVarK : BoolExpr {
    ExprP l, r;
    int level, slot;
    int64_t k;
    IntCmpVarK(ExprP a, ExprP b, int lv, int sl, int64_t kk)
        : l(std::move(a)), r(std::move(b)), level(lv), slot(sl), k(kk)
    { }
    bool evalBool(Ctx &c) override
    {
        // Same direct slot read as slotInt, done inline.
        Value &v = c.display[level][slot];
        return intCmp<OP>(v.isInt() ? v.rawInt() : v.toInt(), k);
    }
};
inline Expr *makeIntCmp(COp op, ExprP l, ExprP r)
{
    if (auto *k = dynamic_cast<ConstExpr *>(r.get()); k && k->v.isInt()) {
        int64_t kv = k->i;
        // Same choice as makeIntBin, but this tests l->type: i < 10 with i an Int variable reads
        // the slot. Any other left side with a constant right becomes IntCmpK.
        if (typeid(*l) == typeid(VarExpr) && l->type->kind == Kind::Int) {
            auto *var = static_cast<VarExpr *>(l.get());
            return makeCmpOp<IntCmpVarK>(op, std::move(l), std::move(r), var->level, var->slot, kv);
        }
        return makeCmpOp<IntCmpK>(op, std::move(l), std::move(r), kv);
    }
    return makeCmpOp<IntCmp>(op, std::move(l), std::move(r));
}
struct FloatCmp : BoolExpr {
    COp op;
    ExprP l, r;
    FloatCmp(COp o, ExprP a, ExprP b) : op(o), l(std::move(a)), r(std::move(b)) { }
    bool evalBool(Ctx &c) override
    {
        // Per IEEE 754, a NaN operand makes every test false except "<>", which matches
        // cmpResult's unordered case.
        double a = l->evalFloat(c), b = r->evalFloat(c);
        switch (op) {
        case COp::Eq: return a == b;
        case COp::Ne: return a != b;
        case COp::Lt: return a < b;
        case COp::Gt: return a > b;
        case COp::Le: return a <= b;
        case COp::Ge: return a >= b;
        }
        return false;
    }
};
struct VarCmp : BoolExpr { // strings, booleans, variants, objects
    COp op;
    ExprP l, r;
    VarCmp(COp o, ExprP a, ExprP b) : op(o), l(std::move(a)), r(std::move(b)) { }
    bool evalBool(Ctx &c) override
    {
        Value a = l->eval(c), b = r->eval(c);
        // Equality goes through opEqual, and only the ordering operators use opCompare and its
        // unordered result. So Null < 1 is false.
        if (op == COp::Eq)
            return opEqual(a, b);
        if (op == COp::Ne)
            return !opEqual(a, b);
        return cmpResult(op, opCompare(a, b));
    }
};

// ---------------------------------------------------------------- booleans

struct BoolAnd : BoolExpr {
    ExprP l, r;
    BoolAnd(ExprP a, ExprP b) : l(std::move(a)), r(std::move(b)) { }
    // Short-circuits: the right operand is not evaluated when the left one decides the result.
    bool evalBool(Ctx &c) override { return l->evalBool(c) && r->evalBool(c); }
};
struct BoolOr : BoolExpr {
    ExprP l, r;
    BoolOr(ExprP a, ExprP b) : l(std::move(a)), r(std::move(b)) { }
    bool evalBool(Ctx &c) override { return l->evalBool(c) || r->evalBool(c); }
};
struct BoolXor : BoolExpr {
    ExprP l, r;
    BoolXor(ExprP a, ExprP b) : l(std::move(a)), r(std::move(b)) { }
    // Xor always evaluates both operands.
    bool evalBool(Ctx &c) override { return l->evalBool(c) != r->evalBool(c); }
};
struct BoolNot : BoolExpr {
    ExprP e;
    explicit BoolNot(ExprP x) : e(std::move(x)) { }
    bool evalBool(Ctx &c) override { return !e->evalBool(c); }
};

// ---------------------------------------------------------------- variants and strings

struct VarBin : Expr {
    Tok op;
    ExprP l, r;
    VarBin(Tok o, ExprP a, ExprP b) : op(o), l(std::move(a)), r(std::move(b)) { }
    Value eval(Ctx &c) override
    {
        Value a = l->eval(c);
        Value b = r->eval(c);
        // op is the Tok kind of the operator, as opArith expects. a is read before b, so side
        // effects happen left to right.
        return opArith((int)op, a, b);
    }
};
struct VarUnary : Expr {
    bool neg;
    ExprP e;
    VarUnary(bool n, ExprP x) : neg(n), e(std::move(x)) { }
    Value eval(Ctx &c) override { return neg ? opNeg(e->eval(c)) : opNot(e->eval(c)); }
};

struct Concat : Expr {
    std::vector<ExprP> parts;
    Value eval(Ctx &c) override
    {
        // parts must hold at least one node; the first one seeds the string.
        Value first = parts[0]->eval(c);
        std::u16string s = first.isString() ? first.rawStr() : first.toStr();
        for (size_t i = 1; i < parts.size(); ++i) {
            Value v = parts[i]->eval(c);
            if (v.isString())
                s += v.rawStr();
            else
                s += v.toStr();
            // The length is checked after each append, so the error comes as soon as the total
            // passes the cap. Memory is charged once, for the final size.
            if (s.size() > valueCaps.maxString)
                rtError("String is too long", "EOutOfMemory");
        }
        chargeMemory(s.size() * sizeof(char16_t));
        return Value::string(std::move(s));
    }
};

struct Convert : Expr {
    ExprP e;
    explicit Convert(ExprP x) : e(std::move(x)) { }
    // eval converts to this node's own type. The typed paths ask the operand directly and skip
    // that conversion.
    Value eval(Ctx &c) override { return convertTo(e->eval(c), type); }
    int64_t evalInt(Ctx &c) override { return e->evalInt(c); }
    double evalFloat(Ctx &c) override { return e->evalFloat(c); }
};

// [a, b, c..d] as a value: an array; ranges of integers and characters expand.
struct SetLit : Expr {
    // The second element is null for a single element.
    std::vector<std::pair<ExprP, ExprP>> items; // second set for a range
    Value eval(Ctx &c) override
    {
        std::vector<Value> out;
        for (auto &it : items) {
            Value a = it.first->eval(c);
            if (!it.second) {
                out.push_back(std::move(a));
                continue;
            }
            Value b = it.second->eval(c);
            // A range of two one-character strings expands by code unit: 'a'..'c' gives "a", "b",
            // "c", and 'c'..'a' gives nothing. The counter is char32_t so that an upper bound of
            // 0xFFFF still ends the loop.
            if (a.isString() && b.isString() && a.rawStr().size() == 1 && b.rawStr().size() == 1) {
                for (char32_t ch = a.rawStr()[0]; ch <= b.rawStr()[0]; ++ch)
                    out.push_back(Value::string(std::u16string(1, (char16_t)ch)));
            } else {
                int64_t lo = a.toInt(), hi = b.toInt();
                // More than 1,000,001 integers is refused, so [0..1000000] passes and [0..1000001]
                // raises ERangeError.
                if (hi - lo > 1000000)
                    rtError("Set range is too large", "ERangeError");
                for (int64_t k = lo; k <= hi; ++k)
                    out.push_back(Value::integer(k));
            }
        }
        return Value::array(std::move(out));
    }
};

struct InSet : BoolExpr {
    ExprP x;
    std::vector<std::pair<ExprP, ExprP>> items;
    bool evalBool(Ctx &c) override
    {
        // x is evaluated once. Items are evaluated in order, and evaluation stops at the first
        // match.
        Value v = x->eval(c);
        for (auto &it : items) {
            if (!it.second) {
                if (opEqual(v, it.first->eval(c)))
                    return true;
            } else {
                Value lo = it.first->eval(c), hi = it.second->eval(c);
                int a = opCompare(v, lo), b = opCompare(v, hi);
                // Ranges are inclusive at both ends, so 5 in [1..5] holds. An unordered comparison
                // with either bound, such as with Null, never matches.
                if (a != 2 && b != 2 && a >= 0 && b <= 0)
                    return true;
            }
        }
        return false;
    }
};

struct InValue : BoolExpr {
    ExprP x, set;
    bool evalBool(Ctx &c) override
    {
        // Unlike InSet, the set comes from an expression evaluated at run time, so its kind is
        // only known here.
        Value v = x->eval(c), s = set->eval(c);
        if (s.isArray()) {
            for (auto &e : s.rawArr().items)
                if (opEqual(v, e))
                    return true;
            return false;
        }
        if (s.isInt() || s.isBool())
            return (s.toInt() & v.toInt()) != 0; // a set property read as a mask
        if (s.isString())
            return v.isString() && s.rawStr().find(v.rawStr()) != std::u16string::npos && !v.rawStr().empty();
        if (s.isNull() || s.isUnassigned())
            return false;
        // Any other kind of set value is a script error.
        rtError("Set or array value required", "EVariantInvalidOpError");
    }
};

} // namespace orvanta::script
